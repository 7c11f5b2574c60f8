#include "automation/error.h"

namespace automation {

// Out of line, so the vtable and typeinfo live in this library alone and an error thrown
// in one control is caught as the same type everywhere.
AutomationError::~AutomationError() = default;

} // namespace automation
