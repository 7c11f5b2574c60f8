/*
 * Tests the bell rules that need neither a window nor a terminal. The first group turns masked
 * time texts and stored day rows into what the schedule shows. The second moves the eight bells
 * between rows, text boxes, a command-line list and the 24-number array, where one bell's flag,
 * hour and minute lie eight places apart. Input that does not parse has to be refused as a whole.
 */
#include "talvor/bellschedule.h"
#include "talvor/belltable.h"

#include <gtest/gtest.h>

using namespace talvor;

TEST(BellSchedule, SlotMinutesFromTheMaskedText)
{
    // Hours times 60 plus minutes, each read from its leading digits. "8_:3_" gives 8 * 60 + 3 =
    // 483, while "_8:_5" gives 0 because both parts begin with a blank. There is no range check:
    // 99 * 60 + 99 = 6039.
    const struct {
        const char *time;
        double minutes;
    } cases[] = {
        {"08:30", 510},  {"07:45", 465},  {"__:__", 0}, {"8_:3_", 483}, {"_8:_5", 0},
        {"23:59", 1439}, {"99:99", 6039}, {"", 0},      {"12", 720},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slotMinutes(QString::fromUtf8(c.time)), c.minutes) << c.time;
}

TEST(BellSchedule, StoredRowAsShown)
{
    ZilRecord row;
    row.gun = "Salı";
    row.sureNull = true;
    row.entries[0] = {"07:45", 465, 1};
    row.entries[1] = {"__:__", 0, 3};
    row.entries[2] = {"10:00", 600, 4}; // outside the status list
    row.entries[3] = {"10:00", 600, -1};
    const ShownDay day = shownDay(row);
    EXPECT_EQ(day.duration, "00");
    EXPECT_EQ(day.entries[0], (ShownSlot{"07:45", 1}));
    EXPECT_EQ(day.entries[1], (ShownSlot{"__:__", 3}));
    // Kind 3 is kept, but 4 and -1 both fall back to 0, so a stored value cannot select an entry
    // that is not in the list.
    EXPECT_EQ(day.entries[2].kind, 0);
    EXPECT_EQ(day.entries[3].kind, 0);
    // The last slot was never filled in and shows the bare mask with kind 0.
    EXPECT_EQ(day.entries[23], (ShownSlot{"__:__", 0}));

    row.sureNull = false;
    row.sure = "15";
    EXPECT_EQ(shownDay(row).duration, "15");
}

TEST(BellSchedule, DurationBoxAcceptsDigitsOnly)
{
    // Only the characters are checked, not the size: 4294967296 passes although it exceeds 32
    // bits.
    for (const char *text : {"0", "00", "5", "4294967296"})
        EXPECT_TRUE(isDurationText(QString::fromLatin1(text))) << text;
    for (const char *text : {"", " ", "-1", "1.5", "5a", "+3"})
        EXPECT_FALSE(isDurationText(QString::fromLatin1(text))) << text;
}

TEST(EightBells, ArrayRowsAndFlagsAboveOne)
{
    EightBellInfo info{};
    info[0] = 1;
    info[2] = 2; // bell 3: not a 0/1 flag
    info[8] = 7;
    info[16] = 5;
    // Index 15 is 8 + 7, the hour of the eighth bell. 255 comes through unchanged.
    info[15] = 255;
    const EightBellRows rows = eightBellRows(info);
    EXPECT_EQ(rows[0], (EightBellRow{true, 7, 5}));
    EXPECT_FALSE(rows[2].ring);
    EXPECT_EQ(rows[7].hour, 255);
    // Written back, the flag of 2 goes out as 0.
    const EightBellInfo back = eightBellInfo(rows);
    EXPECT_EQ(back[2], 0);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[8], 7);
    EXPECT_EQ(back[16], 5);
}

TEST(EightBells, BoxesToArray)
{
    std::array<bool, 8> ring{};
    std::array<QString, 8> hours, minutes;
    hours.fill("0");
    minutes.fill("0");
    ring[0] = true;
    hours[0] = "8";
    minutes[0] = "30";
    hours[1] = "25"; // not checked against 0–23
    const auto info = eightBellInfoFromText(ring, hours, minutes);
    ASSERT_TRUE(info);
    // Flags fill places 0 to 7, hours 8 to 15 and minutes 16 to 23, so the 25 of the second bell
    // lands at index 9.
    const EightBellInfo expected = {1, 0, 0, 0, 0, 0, 0, 0, 8, 25, 0, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(*info, expected);

    for (const char *bad : {"", "256", "-1", "8.5", "abc", "1 2"}) {
        auto h = hours;
        // Bell 5 is off, yet its bad hour still refuses the whole set: boxes are checked whether
        // or not the bell rings. The limit is one byte, so 256 fails.
        h[4] = QString::fromLatin1(bad);
        EXPECT_FALSE(eightBellInfoFromText(ring, h, minutes)) << "hour " << bad;
        auto m = minutes;
        m[7] = QString::fromLatin1(bad);
        EXPECT_FALSE(eightBellInfoFromText(ring, hours, m)) << "minute " << bad;
    }
    EXPECT_TRUE(eightBellInfoFromText(ring, hours, [&] {
        auto m = minutes;
        // Spaces around a number are accepted, unlike the space inside "1 2" above.
        m[3] = " 255 ";
        return m;
    }()));

    EXPECT_EQ(bellDurationFromText("2147483647"), 2147483647);
    EXPECT_FALSE(bellDurationFromText("2147483648"));
    EXPECT_FALSE(bellDurationFromText(""));
}

TEST(EightBells, CommandLineTimes)
{
    // Spaces after a comma and one-digit hours are allowed. Times fill the bells in the order
    // given, without sorting, and the bells left over are off at 00:00.
    const auto info = eightBellInfoFromTimes("08:30, 12:00,7:05");
    ASSERT_TRUE(info) << info.error().message.toStdString();
    const EightBellRows rows = eightBellRows(*info);
    EXPECT_EQ(rows[0], (EightBellRow{true, 8, 30}));
    EXPECT_EQ(rows[1], (EightBellRow{true, 12, 0}));
    EXPECT_EQ(rows[2], (EightBellRow{true, 7, 5}));
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(rows[size_t(i)], (EightBellRow{false, 0, 0}));

    const auto none = eightBellInfoFromTimes("");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, EightBellInfo{});

    // Unlike the boxes, this list checks real clock limits. A trailing comma counts as a missing
    // time, and nine times are one too many.
    for (const char *bad :
         {"24:00", "08:60", "8", "08:30,", "x:10", "1:2:3", "08:30,08:31,1:00,2:00,3:00,4:00,5:00,6:00,7:00"}) {
        const auto refused = eightBellInfoFromTimes(QString::fromLatin1(bad));
        ASSERT_FALSE(refused) << bad;
        EXPECT_FALSE(refused.error().message.isEmpty()) << bad;
    }
}
