#pragma once
// Block sizes of the clock and bell operations, and the eight-bell table's two forms: the
// caller's 24 bytes (valid flags, hours, minutes, one row of eight each) and the 32 wire
// bytes (valid, hour, minute, 0 per bell, in bell order).
#include "vordek/vordek_export.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vordek {

inline constexpr std::size_t kBellCount = 8;
inline constexpr std::size_t kBellInfoSize = 24;    // GetBellTime / SetBellTime, caller side
inline constexpr std::size_t kBellWireSize = 32;    // the same table on the wire
inline constexpr std::size_t kWeeklyBellSize = 704; // GetBellTimeEx / SetBellTimeEx
inline constexpr std::size_t kPassTimeSize = 32;    // GetPassTime / SetPassTime
inline constexpr std::size_t kDeviceTextSize = 32;  // serial number, product code

// The ranges SetDeviceInfo accepts, by dwInfo 1 to 12.
struct ValueRange {
    int32_t low;
    int32_t high;
};
inline constexpr ValueRange kDeviceInfoRanges[12] = {{1, 10},  {1, 255}, {0, 3}, {0, 255}, {0, 1}, {0, 1500},
                                                     {0, 255}, {0, 255}, {3, 7}, {0, 2},   {0, 1}, {0, 1}};

// Wire byte 4i+3 is dropped by the spread and written 0 by the gather.
void spreadBells(std::span<const uint8_t, kBellWireSize> wire, std::span<uint8_t, kBellInfoSize> caller);
void gatherBells(std::span<const uint8_t, kBellInfoSize> caller, std::span<uint8_t, kBellWireSize> wire);

// The terminal time value of a local date and time (year modulo 100, seconds kept).
VORDEK_EXPORT uint32_t terminalTimeOf(const QDateTime &local);

} // namespace vordek
