#include "vordek/state.h"

namespace vordek {

namespace {
// Zero-initialised static storage: the lists start empty with terminal number 0.
SharedState shared;
} // namespace

SharedState &sharedState() { return shared; }

} // namespace vordek
