// The clock, information, identity and bell members of the state file.
#include "simulator/state.h"

#include <gtest/gtest.h>

using namespace talvor::sim;

TEST(ClockStateJson, BellsBlocksAndIdentityReadBackTheSame)
{
    // Most fields get a value unlike the one a fresh State holds, so a member that the writer or
    // the reader drops shows up as a difference below. The door, for example, is 1 by default and
    // 0 here.
    State s;
    s.deviceInfo = {10, 255, 3, 4, 1, 1500, 7, 8, 7, 2, 1, 0};
    s.door = 0;
    s.serialNumber = QStringLiteral("ŞİRKET-ığü-1");
    s.productCode = QString(32, u'P');
    s.bells[0] = {1, 7, 30};
    s.bells[7] = {0, 23, 59};
    s.bellDuration = 15;
    s.weeklyBellValue = -3;
    // The hold time takes two bytes, low byte first: 0x2C is 44, and 44 + 1 * 256 = 300.
    s.weeklyBells[0] = 0x2C, s.weeklyBells[1] = 1;     // BellHoldTime 300
    // The block is a 32-byte head followed by 84 bytes a day, 4 for the day's head and 20 slots of
    // 4. Day 7 therefore starts at 32 + 588 = 620.
    s.weeklyBells[32 + 7 * 84] = 1;                    // Pazar's mark
    // 32 + 168 + 4 + 76 = 280, the start of the day's twentieth slot. Its third and fourth bytes
    // are the hour and minute, 18:45.
    const std::size_t slot = 32 + 2 * 84 + 4 + 19 * 4; // Salı, last slot
    s.weeklyBells[slot] = 3, s.weeklyBells[slot + 1] = 1, s.weeklyBells[slot + 2] = 18, s.weeklyBells[slot + 3] = 45;
    for (std::size_t i = 0; i < s.passTime.size(); ++i)
        s.passTime[i] = uint8_t(200 + i);

    State back;
    QString err;
    ASSERT_TRUE(stateFromJson(stateToJson(s), back, err)) << err.toStdString();
    EXPECT_EQ(back.deviceInfo, s.deviceInfo);
    EXPECT_EQ(back.door, 0);
    EXPECT_EQ(back.serialNumber, s.serialNumber);
    EXPECT_EQ(back.productCode, s.productCode);
    EXPECT_EQ(back.bells, s.bells);
    EXPECT_EQ(back.bellDuration, 15);
    EXPECT_EQ(back.weeklyBellValue, -3);
    EXPECT_EQ(back.weeklyBells, s.weeklyBells);
    EXPECT_EQ(back.passTime, s.passTime);

    // The weekly block is written by its members.
    const QByteArray json = stateToJson(s);
    EXPECT_TRUE(json.contains(R"("holdTime": 300)")) << json.toStdString();
}

TEST(ClockStateJson, DefaultsAndSparseBlocks)
{
    State s;
    QString err;
    // Days go by position, so the empty object holds day 0's place and the mark lands in day 1, at
    // 32 + 84 = 116. Its first slot starts at 120 and that slot's hour is at 122.
    ASSERT_TRUE(stateFromJson(R"({"weeklyBells": {"days": [{}, {"mark": 1, "slots": [{"hour": 8, "kind": 1}]}]},
                                  "bells": [{"valid": 1, "hour": 12}]})",
                              s, err))
        << err.toStdString();
    EXPECT_EQ(s.weeklyBells[32 + 84], 1);
    EXPECT_EQ(s.weeklyBells[32 + 84 + 4], 1);
    EXPECT_EQ(s.weeklyBells[32 + 84 + 6], 8);
    EXPECT_EQ(s.bells[0], (EightBell{1, 12, 0}));
    EXPECT_EQ(s.bells[1], EightBell{});
    EXPECT_EQ(s.door, 1) << "a door value of 0 would refuse every door query";
    EXPECT_FALSE(s.serialNumber.isEmpty());
}

TEST(ClockStateJson, ErrorsNameTheMember)
{
    struct Case {
        const char *json;
        const char *mention;
    } cases[] = {
        {R"({"deviceInfo": [1, 2]})", "deviceInfo: 12 sayılık"},
        {R"({"deviceInfo": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, "x"]})", "deviceInfo[11]"},
        {R"({"serialNumber": "123456789012345678901234567890123"})", "serialNumber: en çok 32 bayt"},
        {R"({"productCode": 5})", "productCode"},
        {R"({"bells": [{}, {}, {}, {}, {}, {}, {}, {}, {}]})", "bells: en çok 8"},
        {R"({"bells": [{"hour": 256}]})", "bells[0].hour"},
        {R"({"bells": [{"second": 1}]})", "bells[0]: bilinmeyen alan \"second\""},
        {R"({"weeklyBells": []})", "weeklyBells: bir nesne olmalı"},
        {R"({"weeklyBells": {"days": [{"slots": [{"minute": -1}]}]}})", "weeklyBells.days[0].slots[0].minute"},
        {R"({"weeklyBells": {"holdTime": 1.5}})", "weeklyBells.holdTime"},
        {R"({"weeklyBells": {"days": [{"colour": 1}]}})", "weeklyBells.days[0]: bilinmeyen alan"},
        {R"({"passTime": "00"})", "passTime: 64 onaltılık"},
        {R"({"door": "açık"})", "door"},
    };
    for (const Case &c : cases) {
        State s;
        // A marker value: a refused file must leave the state as it was.
        s.door = 77;
        QString err;
        EXPECT_FALSE(stateFromJson(c.json, s, err)) << c.json;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.mention))) << c.json << " -> " << err.toStdString();
        EXPECT_EQ(s.door, 77);
    }
}
