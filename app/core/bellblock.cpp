/*
 * Converts the weekly bell schedule between its struct and a fixed-size byte block. Both
 * directions take their positions from the same two offset functions and copy values without
 * checking ranges, so a change to the layout or to the field order has to be made for both.
 */
#include "talvor/bellblock.h"

#include "quorvil_codec/bytes.h"

namespace talvor {

namespace {

constexpr std::size_t dayOffset(std::size_t day) { return kBellBlockHeaderSize + day * kBellDaySize; }
// A day opens with 4 bytes, of which the first is its mark, and 4-byte slots follow: slot 2 starts
// 12 bytes into its day.
constexpr std::size_t slotOffset(std::size_t day, std::size_t slot) { return dayOffset(day) + 4 + slot * 4; }

} // namespace

WeeklyBells decodeBellBlock(std::span<const uint8_t, kBellBlockSize> block)
{
    WeeklyBells bells;
    bells.BellHoldTime = quorvil::codec::getU32(block.data());
    for (std::size_t d = 0; d < kBellDayCount; ++d) {
        BellDay &day = bells.BellTime[d];
        day.mMark = block[dayOffset(d)];
        for (std::size_t s = 0; s < kBellDaySlots; ++s) {
            const std::size_t at = slotOffset(d, s);
            day.slot[s] = {block[at], block[at + 1], block[at + 2], block[at + 3]};
        }
    }
    return bells;
}

std::array<uint8_t, kBellBlockSize> encodeBellBlock(const WeeklyBells &bells)
{
    // Zeroed first, because the three bytes after each day's mark are not written below and would
    // otherwise be undefined.
    std::array<uint8_t, kBellBlockSize> block{};
    quorvil::codec::putU32(block.data(), bells.BellHoldTime);
    for (std::size_t d = 0; d < kBellDayCount; ++d) {
        const BellDay &day = bells.BellTime[d];
        block[dayOffset(d)] = day.mMark;
        for (std::size_t s = 0; s < kBellDaySlots; ++s) {
            const BellSlot &slot = day.slot[s];
            const std::size_t at = slotOffset(d, s);
            block[at] = slot.BellKind;
            block[at + 1] = slot.mValid;
            block[at + 2] = slot.mHour;
            block[at + 3] = slot.mMinute;
        }
    }
    return block;
}

} // namespace talvor
