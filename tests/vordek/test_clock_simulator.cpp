// The clock and bell operations against the simulated terminal over a real socket.
#include "quorvil/quorvil.h"
#include "simulatedterminal.h"
#include "simulator/simulator.h"
#include "vordek/clock.h"
#include "vordek/logs.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <array>
#include <memory>
#include <thread>

using vordek::VORDEK;
namespace sim = talvor::sim;

namespace {

// Adds a start step that takes just the terminal's state and the faults to inject. Tests set up
// the state first, then compare what the control reads with it, or look at the terminal's snapshot
// after a write.
class ClockOverSocket : public SimulatedTerminal {
protected:
    void start(sim::State state, std::vector<sim::Fault> faults = {})
    {
        sim::Config config;
        config.state = std::move(state);
        config.faults = std::move(faults);
        startTerminal(std::move(config));
    }
};

} // namespace

// Reads a known time, sets the PC's time, then checks that the terminal's clock keeps counting
// from there.
TEST_F(ClockOverSocket, TheClockReadsBackAndRunsOnFromWhereItWasSet)
{
    sim::State s;
    s.clock = 356428182;
    start(s);
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, dow = -1;
    ASSERT_TRUE(control.GetDeviceTime(1, y, mo, d, h, mi, dow));
    EXPECT_EQ((std::array<int32_t, 6>{y, mo, d, h, mi, dow}), (std::array<int32_t, 6>{2011, 4, 18, 7, 49, 1}));

    ASSERT_TRUE(control.SetDeviceTime(1));
    EXPECT_EQ(error(), 0);
    const uint32_t pc = vordek::terminalTimeOf(QDateTime::currentDateTime());
    const uint32_t set = *terminal->snapshot().state.clock;
    // `pc` is read after the set, so it can be equal or a little later. The subtraction is
    // unsigned: a terminal clock ahead of the PC would wrap to a huge number and fail too.
    EXPECT_LE(pc - set, 1u);
    // Slightly over a second, so at least one whole tick must have passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_GE(*terminal->snapshot().state.clock, set + 1) << "the clock runs on";
    ASSERT_TRUE(control.GetDeviceTime(1, y, mo, d, h, mi, dow));
    EXPECT_EQ(y, QDate::currentDate().year());
}

// Checks that the answers are worked out from the terminal's state and that writes through the
// control reach it.
TEST_F(ClockOverSocket, StatusCountersInfoDoorAndIdentityComeFromTheState)
{
    sim::State s;
    for (uint32_t i = 0; i < 5; ++i)
        s.generalLog.push_back({i * 60, 100 + i, 1});
    s.generalReadMark = 2;
    s.superLog.push_back({0, 1, 2, 3});
    s.serialNumber = QStringLiteral("SN-Ğİ-42");
    s.productCode = QStringLiteral("TALVOR-Ç");
    start(s);

    // Five general records with a read mark of 2 and one super record give 5 for counter 5, 1 for
    // counter 6 and 5 - 2 = 3 for counter 7. Counters 1 to 4 are 0 because this state fills in
    // nothing for them.
    const std::pair<int32_t, int32_t> counters[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 5}, {6, 1}, {7, 3}};
    for (const auto &[which, want] : counters) {
        int32_t value = -1;
        EXPECT_TRUE(control.GetDeviceStatus(1, which, value)) << which;
        EXPECT_EQ(value, want) << which;
    }

    int32_t value = -1;
    EXPECT_TRUE(control.SetDeviceInfo(1, 9, 7));
    EXPECT_TRUE(control.GetDeviceInfo(1, 9, value));
    EXPECT_EQ(value, 7);
    // Infos count from 1 and the state's array from 0, so info 9 is element 8.
    EXPECT_EQ(terminal->snapshot().state.deviceInfo[8], 7);
    EXPECT_FALSE(control.SetDeviceInfo(1, 9, 2));
    EXPECT_EQ(error(), 4);

    QString text;
    EXPECT_TRUE(control.GetSerialNumber(1, text));
    EXPECT_EQ(text, QStringLiteral("SN-Ğİ-42"));
    EXPECT_TRUE(control.GetProductCode(1, text));
    EXPECT_EQ(text, QStringLiteral("TALVOR-Ç"));

    EXPECT_TRUE(control.GetDoorStatus(1, value));
    EXPECT_EQ(value, 1);
    // Setting 0 succeeds, yet it cannot be read back: the terminal answers with value 0, which the
    // control reports as error 5.
    EXPECT_TRUE(control.SetDoorStatus(1, 0));
    value = 9;
    EXPECT_FALSE(control.GetDoorStatus(1, value)) << "a door value of 0 is a refusal";
    EXPECT_EQ(error(), 5);
    EXPECT_EQ(value, 9);

    EXPECT_TRUE(control.PowerOffDevice(1));
    EXPECT_TRUE(control.ClearKeeperData(1));
}

// Writes each table, reads it back into a zeroed buffer and compares. The first and last bells are
// used so that both ends of the rearrangement are covered; bell 8 must reach the state as valid,
// 17:05.
TEST_F(ClockOverSocket, BellTablesAndBlocksRoundTrip)
{
    start({});
    std::array<uint8_t, 24> bells{};
    bells[0] = 1, bells[8] = 7, bells[16] = 30;
    bells[7] = 1, bells[15] = 17, bells[23] = 5;
    ASSERT_TRUE(control.SetBellTime(1, 12, bells));
    EXPECT_EQ(terminal->snapshot().state.bells[7], (sim::EightBell{1, 17, 5}));
    std::array<uint8_t, 24> back{};
    int32_t value = 0;
    ASSERT_TRUE(control.GetBellTime(1, value, back));
    EXPECT_EQ(back, bells);
    EXPECT_EQ(value, 12);

    std::array<uint8_t, 704> weekly{};
    // Multiplying by 7 steps through all 256 byte values before repeating, so lost or swapped
    // bytes change the comparison.
    for (std::size_t i = 0; i < weekly.size(); ++i)
        weekly[i] = uint8_t(i * 7);
    ASSERT_TRUE(control.SetBellTimeEx(1, 4, weekly));
    std::array<uint8_t, 704> weeklyBack{};
    ASSERT_TRUE(control.GetBellTimeEx(1, value, weeklyBack));
    EXPECT_EQ(weeklyBack, weekly) << "passed through byte for byte";
    EXPECT_EQ(value, 4);

    std::array<uint8_t, 32> pass{};
    pass.fill(0xA5);
    ASSERT_TRUE(control.SetPassTime(1, pass));
    std::array<uint8_t, 32> passBack{};
    ASSERT_TRUE(control.GetPassTime(1, passBack));
    EXPECT_EQ(passBack, pass);
}

// The control sends the four time bytes before it reads the refusal, so the terminal must still
// take them off the stream. If they stayed there, the next command would be misread; the clock
// read that follows shows it is not, and that the year is still 2011.
TEST_F(ClockOverSocket, ARefusedSetDropsItsDataAndTheLinkStaysReady)
{
    auto refuse = sim::parseFault(QStringLiteral("refuse:271"));
    // Stops here if the text did not parse, because the fault is dereferenced below.
    ASSERT_TRUE(refuse.has_value());
    sim::State s;
    s.clock = 356428182;
    start(s, {*refuse});
    EXPECT_FALSE(control.SetDeviceTime(1));
    EXPECT_EQ(error(), 5);
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, dow = 0;
    ASSERT_TRUE(control.GetDeviceTime(1, y, mo, d, h, mi, dow));
    EXPECT_EQ(y, 2011);
}

// A host block of another size or kind than the command waits for refuses the command and
// changes nothing; the right one is taken.
TEST_F(ClockOverSocket, AHostBlockOfTheWrongShapeRefusesTheCommand)
{
    sim::State s;
    s.bellDuration = 3;
    start(s);
    const std::array<uint8_t, 32> wire = {1, 8, 0, 0};
    struct Case {
        const char *name;
        bool ex;
        int32_t length;
        uint16_t status;
    };
    // The accepted case comes last, so the duration must still be 3 after both refusals and turn
    // to 9 only then.
    const Case cases[] = {
        {"short", false, 31, 0},
        {"as Ex", true, 32, 0},
        {"exact", false, 32, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommSelectMachine(1);
        ASSERT_EQ(CommSendCommand(289, 9, 0), 1);
        // The send returns 1 even for a wrong block. The refusal appears only in the reply's
        // status, which starts at 7 so that an unwritten status matches neither outcome.
        ASSERT_EQ(c.ex ? CommSendDataEx(wire.data(), c.length) : CommSendData(wire.data(), c.length), 1);
        uint16_t status = 7;
        int32_t value = 0;
        ASSERT_EQ(CommReadReply(&status, &value), 1);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(terminal->snapshot().state.bellDuration, c.status ? 9 : 3);
    }
    EXPECT_EQ(terminal->snapshot().state.bells[0], (sim::EightBell{1, 8, 0}));
}
