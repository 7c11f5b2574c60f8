#pragma once
// Terminal time values and log records. A time value counts seconds since
// 2000-01-01 00:00:00 terminal local time, on a calendar where every fourth year is a leap
// year; only 2000 to 2099 are meant (the year is carried as two digits).
#include "vordek/vordek_export.h"

#include <cstdint>

namespace vordek {

struct TerminalTime {
    int32_t year = 2000;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    bool operator==(const TerminalTime &) const = default;
};

VORDEK_EXPORT TerminalTime decodeTime(uint32_t t);

// Day number of a date (1 is 2000-01-01), from the year's last two digits.
VORDEK_EXPORT int32_t dayNumber(int32_t year, int32_t month, int32_t day);
VORDEK_EXPORT uint32_t encodeTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                  int32_t second);
// 0 is Sunday.
VORDEK_EXPORT int32_t dayOfWeek(int32_t year, int32_t month, int32_t day);

// Reported manipulation for a super record's four-bit index.
VORDEK_EXPORT int32_t manipulationOf(uint32_t index);

} // namespace vordek
