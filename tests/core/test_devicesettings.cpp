/*
 * Checks clock text padded to two digits, Turkish day names counted from Sunday as 0, and the
 * signed clock difference in seconds.
 */
#include "talvor/devicesettings.h"

#include <gtest/gtest.h>

TEST(DeviceSettings, TimeBoxTextAndDayNames)
{
    const struct {
        int32_t h, m;
        const char *text;
    } cases[] = {{0, 0, "00:00"}, {7, 5, "07:05"}, {9, 10, "09:10"}, {12, 30, "12:30"}, {23, 59, "23:59"}};
    for (const auto &c : cases)
        EXPECT_EQ(talvor::clockBoxText(c.h, c.m), QString::fromLatin1(c.text));
    EXPECT_EQ(talvor::dayName(0), QStringLiteral("Pazar"));
    EXPECT_EQ(talvor::dayName(1), QStringLiteral("Pazartesi"));
    EXPECT_EQ(talvor::dayName(7), QString());
}

TEST(DeviceSettings, DifferenceIsTerminalMinusPc)
{
    const talvor::DeviceClock t{2024, 6, 7, 8, 5, 0, 5};
    // The terminal is one day and one second behind: -(86400 + 1) = -86401. The next PC time is
    // the earlier one, so the sign turns positive.
    EXPECT_EQ(talvor::clockDifference(t, QDateTime(QDate(2024, 6, 8), QTime(8, 5, 1))), -86401);
    EXPECT_EQ(talvor::clockDifference(t, QDateTime(QDate(2024, 6, 7), QTime(8, 4, 58))), 2);
}
