/*
 * Checks the state before any read: no error, both lists empty and owned by terminal 0. It holds
 * only while nothing in the process has changed that shared state.
 */
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

TEST(SharedState, StartsWithNoErrorAndEmptyListsOfTerminalZero)
{
    vordek::VORDEK control;
    int32_t code = -1;
    EXPECT_TRUE(control.GetLastError(code));
    EXPECT_EQ(code, 0);

    const auto &s = vordek::sharedState();
    EXPECT_EQ(s.generalLog.machineNumber, 0);
    EXPECT_EQ(s.generalLog.count, 0);
    EXPECT_EQ(s.superLog.machineNumber, 0);
    EXPECT_EQ(s.superLog.count, 0);
    // Room for 300000 general records of 8 bytes and 2500 super records of 12.
    EXPECT_EQ(sizeof(s.generalLog.records), 2400000u);
    EXPECT_EQ(sizeof(s.superLog.records), 30000u);

    // A Get with terminal 0 walks the empty list: past its end, not another terminal.
    int32_t o[12] = {};
    EXPECT_FALSE(control.GetGeneralLogData(0, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]));
    control.GetLastError(code);
    EXPECT_EQ(code, 6);
}
