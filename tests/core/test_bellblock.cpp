/*
 * Pins the byte layout of the weekly bell block: a 32-byte head, then eight days of 84 bytes, 704
 * in total. Hand-placed bytes are decoded, checked by member and encoded again, so both directions
 * must agree on the same offsets.
 */
#include "talvor/bellblock.h"

#include <gtest/gtest.h>

using talvor::WeeklyBells;

TEST(BellBlock, MembersSitAtTheirOffsets)
{
    // The hold time is stored low byte first: 0x2C + 0x01 * 256 = 300.
    std::array<uint8_t, talvor::kBellBlockSize> block{};
    block[0] = 0x2C, block[1] = 0x01; // 300 s
    // Day 3 ("Çarşamba"): mark, then slot 0 and slot 19.
    const std::size_t day3 = 32 + 3 * 84;
    // Day 3 starts at 32 + 252 = 284; its slots follow four bytes later.
    block[day3] = 1;
    block[day3 + 4] = 2, block[day3 + 5] = 1, block[day3 + 6] = 8, block[day3 + 7] = 30;
    block[day3 + 4 + 19 * 4] = 3, block[day3 + 4 + 19 * 4 + 2] = 23, block[day3 + 4 + 19 * 4 + 3] = 59;
    // Day 7 ("Pazar") ends the block.
    block[703] = 45;

    const WeeklyBells bells = talvor::decodeBellBlock(block);
    EXPECT_EQ(bells.BellHoldTime, 300u);
    EXPECT_EQ(bells.BellTime[3].mMark, 1);
    EXPECT_EQ(bells.BellTime[3].slot[0], (talvor::BellSlot{2, 1, 8, 30}));
    EXPECT_EQ(bells.BellTime[3].slot[19], (talvor::BellSlot{3, 0, 23, 59}));
    EXPECT_EQ(bells.BellTime[7].slot[19].mMinute, 45);
    EXPECT_EQ(bells.BellTime[2], talvor::BellDay{});

    EXPECT_EQ(talvor::encodeBellBlock(bells), block);
}

TEST(BellBlock, PadBytesAreNotReadAndWrittenZero)
{
    std::array<uint8_t, talvor::kBellBlockSize> block{};
    for (std::size_t i = 4; i < 32; ++i)
        block[i] = 0xFF;
    block[32 + 1] = block[32 + 2] = block[32 + 3] = 0xFF;
    const WeeklyBells bells = talvor::decodeBellBlock(block);
    EXPECT_EQ(bells, WeeklyBells{});
    EXPECT_EQ(talvor::encodeBellBlock(bells), (std::array<uint8_t, talvor::kBellBlockSize>{}));
}
