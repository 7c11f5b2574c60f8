#pragma once
// The terminal's 704-byte weekly bell block as the weekly bell window reads it: a 32-byte
// header with BellHoldTime (32-bit little-endian at offset 0, the rest zero), then eight
// day entries of 84 bytes in the day list's order (0 "Tümü", 1 "Pazartesi" … 7 "Pazar"):
// mMark, three zero bytes, then 20 slots of BellKind, mValid, mHour, mMinute.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace talvor {

inline constexpr std::size_t kBellBlockSize = 704;
inline constexpr std::size_t kBellBlockHeaderSize = 32;
inline constexpr std::size_t kBellDayCount = 8;
inline constexpr std::size_t kBellDaySize = 84;
inline constexpr std::size_t kBellDaySlots = 20;
static_assert(kBellBlockHeaderSize + kBellDayCount * kBellDaySize == kBellBlockSize);

struct BellSlot {
    uint8_t BellKind = 0; // 0 off, 1 bell, 2 chime, 3 both
    uint8_t mValid = 0;
    uint8_t mHour = 0;
    uint8_t mMinute = 0;
    bool operator==(const BellSlot &) const = default;
};

struct BellDay {
    uint8_t mMark = 0;
    // Not "slots": Qt defines that word away in every file that includes a QObject header.
    std::array<BellSlot, kBellDaySlots> slot{};
    bool operator==(const BellDay &) const = default;
};

struct WeeklyBells {
    uint32_t BellHoldTime = 0; // seconds
    std::array<BellDay, kBellDayCount> BellTime{};
    bool operator==(const WeeklyBells &) const = default;
};

// Every member read as it stands; the header's other bytes and the pad bytes after mMark
// are not read.
WeeklyBells decodeBellBlock(std::span<const uint8_t, kBellBlockSize> block);
// Zero wherever the layout has no member.
std::array<uint8_t, kBellBlockSize> encodeBellBlock(const WeeklyBells &bells);

} // namespace talvor
