#pragma once
// The control's members by DISPID for late-bound hosts. Arguments that do not convert
// throw automation::AutomationError before anything is sent; out parameters are
// by-reference Variants written after the call. Strings cross as UTF-8.
#include "automation/dispatch.h"
#include "vordek/vordek_export.h"

namespace vordek {

class VORDEK;

// The full table for one instance; the invokers call `control`, which must outlive it.
VORDEK_EXPORT automation::DispatchTable makeDispatchTable(VORDEK &control);

// Each family adds its own members.
void addConnectionMembers(automation::DispatchTable &table, VORDEK &control);
void addLogMembers(automation::DispatchTable &table, VORDEK &control);
void addEnrollmentMembers(automation::DispatchTable &table, VORDEK &control);
void addNameMembers(automation::DispatchTable &table, VORDEK &control);
// Block arguments are 32-bit integer arrays holding the bytes little-endian from their
// first element on; the Get operations write the block back into the array.
void addClockMembers(automation::DispatchTable &table, VORDEK &control);
// The USB store and enroll-data files (DISPIDs 50 to 54).
void addUsbMembers(automation::DispatchTable &table, VORDEK &control);

} // namespace vordek
