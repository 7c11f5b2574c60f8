#pragma once
// What the Reads and Gets of every record list share.
#include "vordek/linkcalls.h"
#include "vordek/state.h"

#include <cstddef>
#include <cstdint>

namespace vordek {

// A Read that found no records: an empty list, last error NoRecords, and still true.
template <typename List>
bool noRecords(List &list)
{
    list.count = 0;
    list.cursor = 0;
    setLastError(LastError::NoRecords);
    return true;
}

// Same terminal as the read, not past the end, then a select without a frame. Returns the
// record to decode and moves the cursor on, or null with the last error set.
template <typename List>
const uint8_t *nextRecord(List &list, int32_t dwMachineNumber)
{
    if (dwMachineNumber != list.machineNumber) {
        setLastError(LastError::BadArgument);
        return nullptr;
    }
    if (list.cursor < 0 || list.cursor >= list.count) {
        setLastError(LastError::NoRecords);
        return nullptr;
    }
    setLastError(LastError::None);
    link().CommSelectMachine(dwMachineNumber);
    return list.record(std::size_t(list.cursor++));
}

} // namespace vordek
