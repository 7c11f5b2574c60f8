#include "vordek/logs.h"

#include <gtest/gtest.h>

#include <QDate>

using vordek::TerminalTime;

TEST(TerminalTime, DecodesKnownValues)
{
    struct Case {
        uint32_t t;
        TerminalTime want;
    };
    const Case cases[] = {
        {0, {2000, 1, 1, 0, 0, 0}},
        {5097600, {2000, 2, 29, 0, 0, 0}},
        {5097600 + 86400, {2000, 3, 1, 0, 0, 0}},
        {31622400, {2001, 1, 1, 0, 0, 0}},
        {31622400 - 1, {2000, 12, 31, 23, 59, 59}},
        {31622400 + 59 * 86400, {2001, 3, 1, 0, 0, 0}}, // 2001 has no 29 February
        {3155760000u - 1, {2099, 12, 31, 23, 59, 59}},
        {0xFFFFFFFFu, {2136, 2, 6, 6, 28, 15}}, // beyond 2099 still decodes, bounded
        {356428182, {2011, 4, 18, 7, 49, 42}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(vordek::decodeTime(c.t), c.want);
    }
    EXPECT_EQ(vordek::dayOfWeek(2011, 4, 18), 1); // a terminal clock read back on a Monday
}

TEST(TerminalTime, EncodingAndDecodingAgreeWithTheCalendarFrom2000To2099)
{
    // In 2000-2099 every fourth year is a leap year, so the civil calendar is the reference.
    const QDate epoch(2000, 1, 1);
    uint32_t previous = 0;
    for (QDate d = epoch; d.year() <= 2099; d = d.addDays(1)) {
        const int h = int(epoch.daysTo(d) % 24), mi = int(epoch.daysTo(d) % 60), s = int(epoch.daysTo(d) % 57);
        const uint32_t t = vordek::encodeTime(d.year(), d.month(), d.day(), h, mi, s);
        ASSERT_EQ(t, uint32_t(epoch.daysTo(d) * 86400 + h * 3600 + mi * 60 + s)) << d.toString().toStdString();
        ASSERT_EQ(vordek::decodeTime(t), (TerminalTime{d.year(), d.month(), d.day(), h, mi, s}));
        ASSERT_EQ(vordek::dayOfWeek(d.year(), d.month(), d.day()), d.dayOfWeek() % 7);
        ASSERT_TRUE(d == epoch || t > previous);
        previous = t;
    }
}

TEST(TerminalTime, EncodingUsesTheLastTwoDigitsOfTheYear)
{
    EXPECT_EQ(vordek::encodeTime(2024, 6, 7, 8, 5, 0), vordek::encodeTime(1924, 6, 7, 8, 5, 0));
    EXPECT_EQ(vordek::dayOfWeek(2000, 1, 1), 6); // a Saturday
    EXPECT_EQ(vordek::dayOfWeek(2024, 6, 9), 0); // a Sunday
    // Out-of-range months stay bounded rather than indexing past the month table.
    EXPECT_EQ(vordek::dayNumber(2001, 13, 1), vordek::dayNumber(2001, 12, 32));
    EXPECT_EQ(vordek::dayNumber(2001, 0, 1), vordek::dayNumber(2001, 1, 1));
}
