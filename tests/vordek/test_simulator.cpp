// The control against the simulated terminal over a real loopback socket and the real
// link library.
#include "../support/closedport.h"
#include "simulator/simulator.h"
#include "vordek/logs.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using vordek::VORDEK;
namespace sim = talvor::sim;

namespace {

// Each test starts its own simulated terminal, opens the link to it with start() and drives it
// through control. TearDown closes the link while the terminal still exists, because members are
// destroyed only afterwards, with the terminal going before the control.
class OverSocket : public testing::Test {
protected:
    void SetUp() override { qputenv("QUORVIL_IO_TIMEOUT_MS", "500"); }
    void TearDown() override { control.CloseCommPort(); }

    // Starts a terminal with `state` (and faults) and opens the link to it.
    void start(sim::State state, std::vector<sim::Fault> faults = {}, uint32_t chunk = 1000, int32_t password = 0)
    {
        sim::Config config;
        // The clock of the state passed in is overwritten here, so a test cannot choose its own
        // through start().
        state.clock = vordek::encodeTime(2024, 6, 7, 8, 5, 0);
        config.state = std::move(state);
        config.faults = std::move(faults);
        config.chunk = chunk;
        // A second start() in the same test replaces the terminal. The assignment destroys the old
        // one before the new one is started.
        terminal = std::make_unique<sim::Simulator>(std::move(config));
        QString error;
        // A failed ASSERT returns from start() alone; the calling test carries on with its next
        // line.
        ASSERT_TRUE(terminal->start(&error)) << error.toStdString();
        // The port is asked for after the terminal has started, and the password here is the one
        // the control sends, which may differ from state.password.
        control.SetIPAddress(QStringLiteral("127.0.0.1"), terminal->port(), password);
        ASSERT_TRUE(control.OpenCommPort(1));
        ASSERT_EQ(error_(), 0);
    }
    int32_t error_()
    {
        // No test expects this value, so a GetLastError that wrote nothing would fail the
        // comparison instead of passing as 0.
        int32_t code = 0x7777;
        control.GetLastError(code);
        return code;
    }
    struct General {
        int32_t t, enroll, e, verify, year, month, day, hour, minute;
    };
    bool get(int32_t m, General &g)
    {
        return control.GetAllGLogData(m, g.t, g.enroll, g.e, g.verify, g.year, g.month, g.day, g.hour, g.minute);
    }

    VORDEK control;
    std::unique_ptr<sim::Simulator> terminal;
};

// Builds n records one minute apart from 08:00 on 7 June 2024. Record 17, for example, has the
// time 08:17, enroll number 1017 and verify value 17 % 16 = 1, so a lost, doubled or swapped
// record shows in its fields.
sim::State withGeneral(uint32_t n)
{
    sim::State s;
    for (uint32_t i = 0; i < n; ++i)
        s.generalLog.push_back({vordek::encodeTime(2024, 6, 7, 8, 0, 0) + i * 60, 1000 + i, i % 16});
    return s;
}

} // namespace

TEST_F(OverSocket, ReadAllGLogDataBringsEveryRecordInChunksThenTheLogIsCleared)
{
    start(withGeneral(2500), {}, 700);
    EXPECT_TRUE(control.EnableDevice(1, 0));
    ASSERT_TRUE(control.ReadAllGLogData(1));
    EXPECT_EQ(error_(), 0);
    General g{};
    // The last record lies 2,499 minutes after the first, at 01:39 on 9 June, so the comparison
    // also covers days that change within the log.
    for (uint32_t i = 0; i < 2500; ++i) {
        ASSERT_TRUE(get(1, g)) << i;
        ASSERT_EQ(g.enroll, int32_t(1000 + i));
        ASSERT_EQ(g.verify, int32_t(i % 16));
        const auto want = vordek::decodeTime(vordek::encodeTime(2024, 6, 7, 8, 0, 0) + i * 60);
        ASSERT_EQ(g.year, want.year);
        ASSERT_EQ(g.month, want.month);
        ASSERT_EQ(g.day, want.day);
        ASSERT_EQ(g.hour, want.hour);
        ASSERT_EQ(g.minute, want.minute);
    }
    // Running out of records is a false result with last error 6, which tells the end of the log
    // from a failed exchange.
    EXPECT_FALSE(get(1, g));
    EXPECT_EQ(error_(), 6);

    EXPECT_TRUE(control.EmptyGeneralLogData(1));
    EXPECT_TRUE(control.EnableDevice(1, 1));
    EXPECT_TRUE(terminal->snapshot().state.generalLog.empty());
    EXPECT_TRUE(terminal->snapshot().state.enabled);
    // Reading an empty log succeeds and still sets 6, so a caller has to look at the last error
    // and not just at the result.
    EXPECT_TRUE(control.ReadAllGLogData(1));
    EXPECT_EQ(error_(), 6);
}

TEST_F(OverSocket, ReadMarkChoosesBetweenTheWholeLogAndTheUnreadPart)
{
    for (bool mark : {true, false}) {
        SCOPED_TRACE(mark);
        sim::State s = withGeneral(5);
        // Records 0 to 2 count as read, which leaves 1003 and 1004 as the unread part.
        s.generalReadMark = 3;
        start(s);
        control.setReadMark(mark);
        ASSERT_TRUE(control.ReadGeneralLogData(1));
        General g{};
        // With the mark on, the walk starts at 1003 and gives two records; with it off, it starts
        // at 1000 and gives all five.
        for (uint32_t want = mark ? 1003 : 1000; want < 1005; ++want) {
            ASSERT_TRUE(get(1, g));
            EXPECT_EQ(g.enroll, int32_t(want));
        }
        EXPECT_FALSE(get(1, g));
        // Everything is fetched now; an unread count of 0 is no records either way.
        EXPECT_TRUE(control.ReadGeneralLogData(1));
        EXPECT_EQ(error_(), 6);
        // The next round's start() replaces the terminal, so the link to this one is closed first.
        control.CloseCommPort();
    }
}

TEST_F(OverSocket, SuperLogArrivesInOneBlock)
{
    // Times are i * 86400 seconds, one day apart from 1 January 2000, so record 15 falls on 16
    // January.
    sim::State s;
    for (uint32_t i = 0; i < 16; ++i)
        s.superLog.push_back({i * 86400, 1, 100 + i, i});
    start(s);
    for (bool all : {false, true}) { // the plain read first: it needs unread records
        SCOPED_TRACE(all);
        ASSERT_TRUE(all ? control.ReadAllSLogData(1) : control.ReadSuperLogData(1));
        for (uint32_t i = 0; i < 16; ++i) {
            int32_t o[12];
            // The value must survive the call: for these records GetAllSLogData leaves its seventh
            // output as the caller had it.
            o[6] = 77;
            ASSERT_TRUE(
                control.GetAllSLogData(1, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9], o[10], o[11]));
            EXPECT_EQ(o[1], 1);
            EXPECT_EQ(o[3], int32_t(100 + i));
            EXPECT_EQ(o[5], vordek::manipulationOf(i));
            EXPECT_EQ(o[6], 77);
            EXPECT_EQ(o[9], int32_t(1 + i)); // day of January 2000
        }
    }
    EXPECT_TRUE(control.EmptySuperLogData(1));
    EXPECT_TRUE(terminal->snapshot().state.superLog.empty());
}

TEST_F(OverSocket, AWrongPasswordIsARefusalNotALostLink)
{
    sim::State s = withGeneral(3);
    s.password = 4321;
    // The terminal wants 4321 and the control sends 1234. start() still sees the port open with
    // error 0, as the password is judged with the first command and not on opening.
    start(s, {}, 1000, 1234);
    EXPECT_FALSE(control.ReadAllGLogData(1));
    EXPECT_EQ(error_(), 5);
    EXPECT_FALSE(control.EmptyGeneralLogData(1));
    // A refused EmptyGeneralLogData reports -5, where the other refused operations in these tests
    // report 5.
    EXPECT_EQ(error_(), -5);
    EXPECT_TRUE(control.EnableDevice(1, 1)); // its status is not tested
    EXPECT_EQ(terminal->snapshot().state.generalLog.size(), 3u);

    // The new password takes effect with the next OpenCommPort, here without closing the old link
    // first.
    control.SetIPAddress(QStringLiteral("127.0.0.1"), terminal->port(), 4321);
    ASSERT_TRUE(control.OpenCommPort(1));
    EXPECT_TRUE(control.ReadAllGLogData(1));
}

TEST_F(OverSocket, AFaultyTerminalNeverYieldsAPartialLog)
{
    struct Case {
        const char *spec;
        int32_t error;
    };
    // Impossible counts and a refusal give 5, while a dropped connection or damaged bytes give 3.
    const Case cases[] = {
        {"zero-chunk", 5},       {"big-chunk:3", 5},  {"announce-total:300001", 5},
        {"announce-extra:2", 5}, // the closing reply arrives as a chunk of 0
        {"refuse:263", 5},       {"drop-after:2", 3}, {"corrupt:2", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spec);
        auto fault = sim::parseFault(QString::fromLatin1(c.spec));
        // The fault is dereferenced below, so a spec that does not parse has to stop the test
        // here.
        ASSERT_TRUE(fault.has_value());
        start(withGeneral(10), {*fault}, 4);
        EXPECT_FALSE(control.ReadAllGLogData(1));
        EXPECT_EQ(error_(), c.error);
        control.CloseCommPort();
        terminal.reset();
    }
}

TEST_F(OverSocket, ARefusedCommandFailsOnItsStatusAndLeavesTheLinkReady)
{
    struct Case {
        int32_t code;
        std::function<bool(VORDEK &)> call;
        bool ok;
        int32_t error;
    };
    // Each row holds the refused command, the operation, its expected result and its expected last
    // error. ReadSuperLogData fails on either 260 or 261 and ReadGeneralLogData on either 262 or
    // 263, since each depends on two commands. EnableDevice does not test the status and so
    // succeeds.
    const Case cases[] = {
        {260, [](VORDEK &c) { return c.ReadSuperLogData(1); }, false, 5},
        {261, [](VORDEK &c) { return c.ReadSuperLogData(1); }, false, 5},
        {261, [](VORDEK &c) { return c.ReadAllSLogData(1); }, false, 5},
        {262, [](VORDEK &c) { return c.ReadGeneralLogData(1); }, false, 5},
        {263, [](VORDEK &c) { return c.ReadGeneralLogData(1); }, false, 5},
        {280, [](VORDEK &c) { return c.EmptyGeneralLogData(1); }, false, -5},
        {281, [](VORDEK &c) { return c.EmptySuperLogData(1); }, false, 5},
        {267, [](VORDEK &c) { return c.EnableDevice(1, 0); }, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        sim::State s = withGeneral(5);
        s.superLog = {{0, 1, 2, 3}, {60, 1, 3, 4}, {120, 1, 4, 5}};
        start(s, {{sim::Fault::Type::Refuse, c.code}});
        EXPECT_EQ(c.call(control), c.ok);
        EXPECT_EQ(error_(), c.error);
        // Whatever the refusal left unread must not reach the next exchange.
        if (c.code == 263) {
            // ReadAllGLogData itself depends on 263, so the super log serves as the next exchange
            // in this case.
            EXPECT_TRUE(control.ReadAllSLogData(1));
        } else {
            EXPECT_TRUE(control.ReadAllGLogData(1));
        }
        EXPECT_EQ(error_(), 0);
        const auto state = terminal->snapshot().state;
        // The counts also show that the refused clears, 280 and 281, removed nothing.
        EXPECT_EQ(state.generalLog.size(), 5u);
        EXPECT_EQ(state.superLog.size(), 3u);
        control.CloseCommPort();
        terminal.reset();
    }
}

TEST_F(OverSocket, WithoutALinkEveryExchangeFails)
{
    start(withGeneral(1));
    control.CloseCommPort();
    EXPECT_EQ(error_(), 0);
    EXPECT_FALSE(control.ReadAllGLogData(1));
    EXPECT_EQ(error_(), 2);
    // EnableDevice ignores a refused status but not a missing link: without an exchange it fails
    // too.
    EXPECT_FALSE(control.EnableDevice(1, 1));
    EXPECT_EQ(error_(), 2);

    // Nothing listens there.
    terminal.reset();
    control.SetIPAddress(QStringLiteral("127.0.0.1"), testsupport::closedPort(), 0);
    EXPECT_FALSE(control.OpenCommPort(1));
    // Last error 5 also stands for a link that could not be opened.
    EXPECT_EQ(error_(), 5);
}

TEST_F(OverSocket, AnotherTerminalNumberGetsNoAnswer)
{
    start(withGeneral(1));
    // The terminal answers to number 1, so the read ends with 3 for a missing reply and not with 5
    // for a refusal.
    EXPECT_FALSE(control.ReadAllGLogData(2));
    EXPECT_EQ(error_(), 3);
}

TEST(OverPty, SerialAndUsbLinksReachTheTerminalThroughTheirTty)
{
    qputenv("QUORVIL_IO_TIMEOUT_MS", "2000");
    sim::Config config;
    config.state = withGeneral(40);
    config.pty = true;
    config.chunk = 16;
    sim::Simulator terminal(std::move(config));
    QString error;
    ASSERT_TRUE(terminal.start(&error)) << error.toStdString();
    // The path is taken after start(), and both variables below point to the same tty, so one
    // terminal serves both rounds.
    const QByteArray tty = QByteArray::fromStdString(terminal.ptyPath());
    ASSERT_FALSE(tty.isEmpty());
    qputenv("QUORVIL_COM5", tty);
    qputenv("QUORVIL_USB", tty);

    for (bool usb : {false, true}) {
        SCOPED_TRACE(usb);
        VORDEK control;
        // Port 5 selects QUORVIL_COM5. It is set in the USB round as well, where the USB choice
        // has to win over it.
        control.setCommPort(5);
        control.setBaudrate(115200);
        if (usb)
            control.setIsUSB(false); // any write selects USB
        ASSERT_TRUE(control.OpenCommPort(1));
        ASSERT_TRUE(control.ReadAllGLogData(1));
        int32_t o[9];
        int n = 0;
        while (control.GetAllGLogData(1, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]))
            ++n;
        EXPECT_EQ(n, 40);
        control.CloseCommPort();
    }
    // The environment belongs to the whole process, so the paths are removed before another test
    // can pick them up.
    qunsetenv("QUORVIL_COM5");
    qunsetenv("QUORVIL_USB");
}
