// The twelve calls against the in-process simulator and a scripted raw peer.
#include "../support/closedport.h"
#include "peer.h"
#include "proxy.h"
#include "quorvil/quorvil.h"
#include "simulator/simulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace talvor::sim;
namespace codec = quorvil::codec;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// Builds a terminal state with the given number of general and super records. The tests keep this
// state as the expected value and compare it with what the link delivers or the simulator still
// holds.
State stateWithLogs(std::size_t general, std::size_t super = 0)
{
    State s;
    generateLogs(s, static_cast<uint32_t>(general));
    // The records differ in their first and third values, so a lost or reordered one shows up. The
    // last value runs from 0 to 14 and starts again, so it fits the four low bits it is packed
    // into on the wire.
    for (std::size_t i = 0; i < super; ++i)
        s.superLog.push_back(
            {static_cast<uint32_t>(1000 + i), 1, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i % 15)});
    return s;
}

// The returned pointer owns the simulator, so it has to stay in scope as long as the test talks to
// it. A failed start is reported with EXPECT_TRUE because gtest's ASSERT macros can't be used in a
// function that returns a value.
std::unique_ptr<Simulator> startSim(State state, uint32_t chunk = 1000, std::vector<Fault> faults = {},
                                    bool pty = false)
{
    Config c;
    c.state = std::move(state);
    c.chunk = chunk;
    c.faults = std::move(faults);
    c.pty = pty;
    auto sim = std::make_unique<Simulator>(std::move(c));
    EXPECT_TRUE(sim->start());
    return sim;
}

// The defaults are marker values. A status of 0xEEEE is neither 0 (refused) nor 1 (done), so a
// test that checks just the status still fails when no reply came.
struct Exchange {
    uint16_t status = 0xEEEE;
    int32_t value = -1;
    bool ok = false;
};

// Runs one command that is answered by a single reply. ok is true only if both the send and the
// read worked, so a refusal has ok true and status 0. Data blocks that belong to the command are
// not read here; the next command has to skip them.
Exchange command(int32_t code, int32_t p1 = 0, int32_t p2 = 0)
{
    Exchange e;
    if (CommSendCommand(code, p1, p2) != 1)
        return e;
    e.ok = CommReadReply(&e.status, &e.value) == 1;
    return e;
}

// Unpacks one 8-byte record. The first word is taken whole; the second holds a number in its upper
// 28 bits and a 4-bit code below it, so 0x25 gives number 2 and code 5.
GeneralRecord decodeGeneral(const uint8_t *p)
{
    const uint32_t w1 = codec::getU32(p + 4);
    return {codec::getU32(p), w1 >> 4, w1 & 15};
}

// Reads the general log the way the device layer does: announce, chunks, final reply.
bool readGeneral(int32_t p1, int32_t p2, std::vector<GeneralRecord> &out)
{
    out.clear();
    if (CommSendCommand(263, p1, p2) != 1)
        return false;
    uint16_t status;
    // With p1 other than 0 the terminal sends no announce, so the count the caller asked for is
    // the total to expect. With p1 equal to 0 the announce below overwrites it.
    int32_t remaining = p2;
    if (p1 == 0) {
        if (CommReadReply(&status, &remaining) != 1 || status == 0)
            return false;
        // An announce of 0 ends the exchange: no chunk and no closing reply follow, so going on to
        // the last read would only run into the time-out.
        if (remaining == 0)
            return true;
    }
    std::vector<uint8_t> buf;
    while (remaining > 0) {
        int32_t k = 0;
        // A count of 0 would make no progress and one above remaining would deliver more than was
        // announced, so both fail the read. With these bounds remaining comes down to exactly 0
        // and never below.
        if (CommReadReply(&status, &k) != 1 || status == 0 || k <= 0 || k > remaining)
            return false;
        buf.resize(static_cast<std::size_t>(k) * 8);
        if (CommReadDataEx(buf.data(), k * 8) != 1)
            return false;
        for (int32_t i = 0; i < k; ++i)
            out.push_back(decodeGeneral(buf.data() + i * 8));
        remaining -= k;
    }
    // Just the arrival of the closing reply is tested; its status and value are ignored.
    int32_t last;
    return CommReadReply(&status, &last) == 1;
}

// The Comm calls take no handle, so the process has one current link that all tests share. Closing
// it after each test, also after an ASSERT has returned early, keeps a link from leaking into the
// next test.
class LinkTest : public ::testing::Test {
protected:
    void TearDown() override { CommClose(); }
    // The terminal number is selected after the open. An ASSERT that fails in here leaves this
    // helper alone, not the calling test, whose later Comm calls then fail on their own checks.
    void open(const Simulator &sim, int32_t password = 0, int32_t machine = 1)
    {
        ASSERT_EQ(CommOpenNetwork(kLoopback, sim.port(), password), 1);
        CommSelectMachine(machine);
    }
    // Same as open(), but the host connects to the proxy, which sits between it and the simulator
    // and can record, change or reorder frames.
    void viaProxy(const Proxy &proxy)
    {
        ASSERT_EQ(CommOpenNetwork(kLoopback, proxy.port(), 0), 1);
        CommSelectMachine(1);
    }
};

} // namespace

TEST_F(LinkTest, OpenSendsNoFrameAndEnableCommandsSetTheFlag)
{
    RawPeer peer;
    ASSERT_EQ(CommOpenNetwork(kLoopback, peer.port(), 0), 1);
    ASSERT_TRUE(peer.accept());
    EXPECT_FALSE(peer.anyBytes(200)) << "opening must not send a frame";
    CommClose();

    auto sim = startSim({});
    open(*sim);
    // 267 clears the terminal's enabled flag and 268 sets it again. The snapshot between the two
    // is needed because the flag ends where it began.
    const Exchange off = command(267);
    EXPECT_TRUE(off.ok);
    EXPECT_EQ(off.status, 1);
    EXPECT_FALSE(sim->snapshot().state.enabled);
    EXPECT_EQ(command(268).status, 1);
    const Snapshot s = sim->snapshot();
    EXPECT_TRUE(s.state.enabled);
    // The history shows that exactly these two commands arrived, both with parameters 0 and both
    // accepted as authentic.
    EXPECT_EQ(s.history, (std::vector<CommandRecord>{{267, 0, 0, true}, {268, 0, 0, true}}));
}

TEST_F(LinkTest, WrongPasswordIsARefusalOnAnOpenLink)
{
    State st;
    st.password = 1234;
    auto sim = startSim(st);
    // The open succeeds although the password is wrong. The mismatch shows only when a command is
    // answered, as status 0 in a reply that does arrive.
    open(*sim, 4321);
    for (int i = 0; i < 2; ++i) { // the link stays usable
        const Exchange e = command(267);
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.status, 0);
    }
    // The flag is still set, so the refused 267 had no effect, and the history records it as not
    // authenticated.
    EXPECT_TRUE(sim->snapshot().state.enabled);
    EXPECT_FALSE(sim->snapshot().history.at(0).authenticated);
    // The count query keeps its frame shape when refused.
    ASSERT_EQ(CommSendCommand(262, 0, 0), 1);
    // Starts at 9 so that the 0 expected below must have been written by the read.
    uint16_t status = 9;
    int32_t v;
    EXPECT_EQ(CommReadReply(&status, &v), 1);
    EXPECT_EQ(status, 0);
    uint8_t count[4];
    EXPECT_EQ(CommReadData(count, 4), 1);
    CommClose();
    // The same simulator accepts the right password on a new link, so the earlier refusals have
    // not locked it.
    open(*sim, 1234);
    EXPECT_EQ(command(267).status, 1);
}

TEST_F(LinkTest, UnknownCodeIsRefusedInTheOperationsShape)
{
    // Each refused command keeps its operation's fixed plain blocks, before or after the
    // reply, so a host that reads them in order fails on the status, not on a missing frame.
    struct Case {
        int32_t code, p1, p2;
        // Sizes in bytes of the plain blocks that come before and after the reply; 0 means there
        // is none. For 270 the host reads 4 bytes and then the reply, for 275 the reply and then
        // 32 bytes.
        int32_t before, after;
    };
    // For 257 the shape depends on the first parameter: 2 and 3 are followed by a 4-byte block, 1
    // by none.
    const Case cases[] = {
        {291, 0, 0, 0, 0},  {270, 0, 4, 4, 0},  {288, 0, 0, 32, 0}, {293, 0, 0, 704, 0}, {295, 0, 0, 32, 0},
        {275, 0, 0, 0, 32}, {278, 0, 0, 0, 32}, {282, 0, 7, 0, 18}, {284, 0, 0, 0, 22},  {257, 2, 7, 0, 4},
        {257, 3, 7, 0, 4},  {257, 1, 7, 0, 0},  {264, 1, 0, 0, 0},
    };
    // The codes the terminal implements are refused by fault; the others are unknown to it.
    std::vector<Fault> refusals;
    for (int32_t code : {264, 270, 275, 278, 282, 284, 288, 293, 295})
        refusals.push_back({Fault::Type::Refuse, code});
    auto sim = startSim({}, 1000, refusals);
    open(*sim);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.p1);
        ASSERT_EQ(CommSendCommand(c.code, c.p1, c.p2), 1);
        // 704 is the largest block in the table. The fill value 9 lets the check below tell a
        // block that was written with zeros from one that was never touched.
        std::vector<uint8_t> block(704, 9);
        if (c.before) {
            EXPECT_EQ(CommReadData(block.data(), c.before), 1);
        }
        uint16_t status = 9;
        int32_t value = -1;
        EXPECT_EQ(CommReadReply(&status, &value), 1);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(value, 0);
        if (c.after) {
            EXPECT_EQ(CommReadData(block.data(), c.after), 1);
        }
        // A refused operation's block arrives zeroed. In the cases without a block no read touches
        // the buffer, so the 9 is still there.
        EXPECT_EQ(block[0], (c.before || c.after) ? 0 : 9);
        EXPECT_EQ(command(268).status, 1) << "frames of the refused exchange must not disturb the next one";
    }
    // A block the host does not read is skipped as stale at its next command.
    ASSERT_EQ(CommSendCommand(282, 0, 7), 1);
    EXPECT_EQ(command(268).status, 1);
}

TEST_F(LinkTest, FramesForAnotherTerminalAreNotAnswered)
{
    // No answer will come, so the read below has to run into the time-out; 200 ms keeps the test
    // short.
    ScopedEnv io("QUORVIL_IO_TIMEOUT_MS", "200");
    auto sim = startSim({});
    open(*sim, 0, 2);
    EXPECT_FALSE(command(267).ok);
    // The history stays empty: a command for another terminal number is not even recorded, unlike
    // one that is refused.
    EXPECT_TRUE(sim->snapshot().history.empty());
    EXPECT_TRUE(sim->snapshot().state.enabled);
}

TEST_F(LinkTest, GeneralLogArrivesExactlyAndInOrderAcrossChunks)
{
    // The pairs cover the edges of chunking: an empty log, a single record, 2500 by 1000 (1000,
    // 1000, 500) and 2500 by 7 (357 full chunks and one of 1). In the last two a chunk takes 72000
    // and 80000 bytes, more than the 64 KiB a single frame can carry, so the block needs several
    // segments.
    struct Case {
        std::size_t records;
        uint32_t chunk;
    } cases[] = {{0, 1000}, {1, 1000}, {2500, 1000}, {2500, 7}, {9000, 9000}, {10000, 100000}};
    for (const Case &c : cases) {
        const State st = stateWithLogs(c.records);
        auto sim = startSim(st, c.chunk);
        open(*sim);
        std::vector<GeneralRecord> got;
        ASSERT_TRUE(readGeneral(0, 0, got)) << c.records << "/" << c.chunk;
        EXPECT_EQ(got, st.generalLog) << c.records << "/" << c.chunk;
        CommClose();
    }
}

TEST_F(LinkTest, CountsAndFetchFollowTheReadMark)
{
    State st = stateWithLogs(100);
    // With the mark at 95 of 100 records, 5 are unread. The count query returns the total in the
    // reply and the unread count in the block after it.
    st.generalReadMark = 95;
    // A chunk size of 2 splits the five unread records into 2, 2 and 1.
    auto sim = startSim(st, 2);
    open(*sim);
    ASSERT_EQ(CommSendCommand(262, 0, 0), 1);
    uint16_t status;
    int32_t all;
    ASSERT_EQ(CommReadReply(&status, &all), 1);
    uint8_t unread[4];
    ASSERT_EQ(CommReadData(unread, 4), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(all, 100);
    EXPECT_EQ(codec::getU32(unread), 5u);

    std::vector<GeneralRecord> got;
    ASSERT_TRUE(readGeneral(1, 5, got));
    // A fetch by count returns the newest records, still oldest first.
    EXPECT_EQ(got, std::vector<GeneralRecord>(st.generalLog.end() - 5, st.generalLog.end()));
    // Asking for 100 goes back behind the read mark and returns records that were already read, so
    // the mark does not limit a fetch by count.
    ASSERT_TRUE(readGeneral(1, 100, got));
    EXPECT_EQ(got, st.generalLog);
    // After the fetches the mark stands at the end of the log, which means that nothing is unread
    // any more.
    EXPECT_EQ(sim->snapshot().state.generalReadMark, 100u);
}

TEST_F(LinkTest, SuperLogCountsAllAndFetch)
{
    State st = stateWithLogs(0, 30);
    // 30 records with the mark at 20 leave 10 unread.
    st.superReadMark = 20;
    auto sim = startSim(st);
    open(*sim);
    ASSERT_EQ(CommSendCommand(260, 0, 0), 1);
    uint16_t status;
    int32_t v;
    uint8_t unread[4];
    ASSERT_EQ(CommReadReply(&status, &v), 1);
    ASSERT_EQ(CommReadData(unread, 4), 1);
    EXPECT_EQ(v, 30);
    EXPECT_EQ(codec::getU32(unread), 10u);

    // Reads super records that fit in one chunk, which holds here because the chunk size of 1000
    // is far above 30. With p1 equal to 0 an announce comes first, then in both forms the chunk's
    // count, its block of 12 bytes per record and a closing reply. An ASSERT in the lambda ends
    // the lambda, not the test.
    auto readBlock = [&](int32_t p1, int32_t p2, std::size_t expect) {
        ASSERT_EQ(CommSendCommand(261, p1, p2), 1);
        if (p1 == 0) {
            ASSERT_EQ(CommReadReply(&status, &v), 1);
            EXPECT_EQ(v, static_cast<int32_t>(expect));
        }
        ASSERT_EQ(CommReadReply(&status, &v), 1);
        ASSERT_EQ(v, static_cast<int32_t>(expect));
        std::vector<uint8_t> buf(expect * 12);
        ASSERT_EQ(CommReadDataEx(buf.data(), static_cast<int32_t>(buf.size())), 1);
        // The newest records are expected: for 10 out of 30 the comparison starts at index 20.
        const std::size_t first = st.superLog.size() - expect;
        for (std::size_t i = 0; i < expect; ++i) {
            const SuperRecord &r = st.superLog[first + i];
            EXPECT_EQ(codec::getU32(&buf[i * 12]), r.time);
            // The manager number sits above four bits that must be zero here; the third word uses
            // its low four bits for the manipulation code.
            EXPECT_EQ(codec::getU32(&buf[i * 12 + 4]), r.managerNumber << 4);
            EXPECT_EQ(codec::getU32(&buf[i * 12 + 8]), (r.userNumber << 4) | r.manipulation);
        }
        ASSERT_EQ(CommReadReply(&status, &v), 1); // final
    };
    readBlock(1, 10, 10);
    readBlock(0, 0, 30);
}

TEST_F(LinkTest, ClearEmptiesTheLogs)
{
    auto sim = startSim(stateWithLogs(50, 5));
    open(*sim);
    EXPECT_EQ(command(280).status, 1);
    EXPECT_EQ(command(281).status, 1);
    EXPECT_TRUE(sim->snapshot().state.generalLog.empty());
    EXPECT_TRUE(sim->snapshot().state.superLog.empty());
    // With p1 at its default of 0 the fetch starts with an announce, and that is the reply whose
    // value must be 0 after the clear.
    const Exchange e = command(263);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(command(268).status, 1) << "an empty log sends nothing after its announce";
}

TEST_F(LinkTest, FaultsReachTheHostAsDescribed)
{
    // Kept well below the 1000 ms of the delay fault further down, so that the late answer counts
    // as missing.
    ScopedEnv io("QUORVIL_IO_TIMEOUT_MS", "300");
    {
        auto sim = startSim({}, 1000, {{Fault::Type::Refuse, 268}});
        open(*sim);
        EXPECT_EQ(command(268).status, 0);
        EXPECT_EQ(command(267).status, 1);
        CommClose();
    }
    {
        // Only the first answer is damaged: the first 268 fails and the second, on the same link,
        // succeeds.
        auto sim = startSim({}, 1000, {{Fault::Type::Corrupt, 1}});
        open(*sim);
        EXPECT_FALSE(command(268).ok);
        EXPECT_EQ(command(268).status, 1) << "the link recovers after a damaged frame";
        CommClose();
    }
    {
        auto sim = startSim(stateWithLogs(10), 1000, {{Fault::Type::DropAfter, 1}});
        open(*sim);
        std::vector<GeneralRecord> got;
        EXPECT_FALSE(readGeneral(0, 0, got));
        EXPECT_FALSE(command(268).ok) << "the terminal closed the link";
        CommClose();
    }
    {
        auto sim = startSim({}, 1000, {{Fault::Type::Delay, 1000}});
        open(*sim);
        EXPECT_FALSE(command(268).ok);
        CommClose();
    }
}

TEST_F(LinkTest, HostileLogFaultsShapeTheChunks)
{
    struct Case {
        Fault fault;
        // Worked out for a log of 10 records. AnnounceExtra 5 announces 10 + 5 = 15 but sends one
        // chunk of 10. ZeroChunk slips in a chunk of 0. BigChunk 3 with chunks of 4 sends 4, 4 and
        // then the remaining 2 plus 3, which is 5. The 0 at the end is the closing reply.
        std::vector<int32_t> replies; // values of the replies after the command, in order
    } cases[] = {
        {{Fault::Type::AnnounceExtra, 5}, {15, 10, 0}},
        {{Fault::Type::ZeroChunk, 0}, {10, 0, 10, 0}},
        {{Fault::Type::BigChunk, 3}, {10, 4, 4, 5, 0}},
    };
    for (const Case &c : cases) {
        // BigChunk needs a small chunk size so that ordinary chunks come before the enlarged last
        // one.
        auto sim = startSim(stateWithLogs(10), c.fault.type == Fault::Type::BigChunk ? 4 : 1000, {c.fault});
        open(*sim);
        ASSERT_EQ(CommSendCommand(263, 0, 0), 1);
        std::vector<int32_t> seen;
        std::vector<uint8_t> buf;
        for (std::size_t i = 0; i < c.replies.size(); ++i) {
            uint16_t status;
            int32_t v;
            ASSERT_EQ(CommReadReply(&status, &v), 1);
            seen.push_back(v);
            // The first reply is the announce and the last one closes the log; only those in
            // between are followed by a data block.
            const bool chunk = i > 0 && i + 1 < c.replies.size();
            if (chunk) {
                // The size comes from the reply just read. For the zero chunk it is 0, and the
                // read of an empty block must succeed as well.
                buf.assign(static_cast<std::size_t>(v) * 8, 0);
                ASSERT_EQ(CommReadDataEx(buf.data(), v * 8), 1);
            }
        }
        EXPECT_EQ(seen, c.replies);
        CommClose();
    }
    // This fault replaces the announced count instead of adding to it: the log has 10 records and
    // the reply says 300001.
    auto sim = startSim(stateWithLogs(10), 1000, {{Fault::Type::AnnounceTotal, 300001}});
    open(*sim);
    const Exchange e = command(263);
    EXPECT_EQ(e.value, 300001);
}

TEST_F(LinkTest, PowerOnAllIsRecordedAndUnanswered)
{
    auto sim = startSim({});
    open(*sim, 0, 5); // selected terminal does not matter
    // Nothing is read after this call because the terminal doesn't answer it. It is recorded as
    // code 0 even though terminal 5 is selected, where an ordinary command would go unnoticed.
    CommPowerOnAll();
    CommSelectMachine(1);
    EXPECT_EQ(command(268).status, 1);
    const auto h = sim->snapshot().history;
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0], (CommandRecord{0, 0, 0, true}));
}

TEST_F(LinkTest, SerialAndUsbOverAPty)
{
    State st = stateWithLogs(2500);
    st.password = 77;
    auto sim = startSim(st, 1000, {}, true);
    ASSERT_FALSE(sim->ptyPath().empty());
    // The variable maps port number 3 to the simulator's pseudo-terminal, so opening serial port 3
    // reaches it.
    ScopedEnv com("QUORVIL_COM3", sim->ptyPath());
    {
        // The serial open takes no password argument. The wrong value 76 is confined to this
        // block, and the port is opened again below with 77 set.
        ScopedEnv pw("QUORVIL_TTY_PASSWORD", "76");
        ASSERT_EQ(CommOpenSerial(3, 9600), 1);
        CommSelectMachine(1);
        EXPECT_EQ(command(267).status, 0) << "serial uses the tty password setting";
    }
    ScopedEnv pw("QUORVIL_TTY_PASSWORD", "77");
    ASSERT_EQ(CommOpenSerial(3, 115200), 1);
    CommSelectMachine(1);
    EXPECT_EQ(command(267).status, 1);
    std::vector<GeneralRecord> got;
    ASSERT_TRUE(readGeneral(0, 0, got));
    EXPECT_EQ(got, st.generalLog);
    // Reopening the same line starts a new session the terminal accepts.
    ASSERT_EQ(CommOpenSerial(3, 19200), 1);
    CommSelectMachine(1);
    EXPECT_EQ(command(268).status, 1);

    // The USB open takes no password either. The tty setting of 77 is still in force, so the
    // accepted 267 shows that USB uses it too.
    ScopedEnv usb("QUORVIL_USB", sim->ptyPath());
    ASSERT_EQ(CommOpenUsb(), 1);
    CommSelectMachine(1);
    EXPECT_EQ(command(267).status, 1);
    EXPECT_FALSE(sim->snapshot().state.enabled);

    // Has to be checked before the failing opens below, since each of them sets the value anew.
    EXPECT_EQ(CommOpenError(), 0) << "an open that worked";

    // Each failed open keeps the system's reason for the host's message.
    EXPECT_EQ(CommOpenSerial(3, 12345), 0) << "unsupported baud rate";
    EXPECT_EQ(CommOpenError(), EINVAL);
    ScopedEnv missing("QUORVIL_COM4", "/nonexistent/tty");
    EXPECT_EQ(CommOpenSerial(4, 9600), 0);
    EXPECT_EQ(CommOpenError(), ENOENT);
    // /dev/null exists and can be opened, so the failure comes from it not being a terminal.
    ScopedEnv notATty("QUORVIL_COM5", "/dev/null");
    EXPECT_EQ(CommOpenSerial(5, 9600), 0);
    EXPECT_EQ(CommOpenError(), ENOTTY);
    // The open before this one left ENOTTY behind, so a result of 0 also shows that the old reason
    // is reset.
    EXPECT_EQ(CommOpenSerial(0, 9600), 0);
    EXPECT_EQ(CommOpenError(), 0) << "no port number: no system call failed";
}

TEST_F(LinkTest, ClosedPortAndNoLinkFail)
{
    const uint16_t freePort = testsupport::closedPort();
    EXPECT_EQ(CommOpenNetwork(kLoopback, freePort, 0), 0);
    EXPECT_EQ(CommOpenError(), ECONNREFUSED);
    // From here on there is no link, and each call that returns a result must report 0 instead of
    // waiting or crashing. CommPowerOnAll and CommClose return nothing; it is enough that they
    // come back.
    uint16_t status;
    int32_t v;
    uint8_t b[4];
    CommSelectMachine(1);
    EXPECT_EQ(CommSendCommand(268, 0, 0), 0);
    EXPECT_EQ(CommReadReply(&status, &v), 0);
    EXPECT_EQ(CommSendData(b, 4), 0);
    EXPECT_EQ(CommReadData(b, 4), 0);
    EXPECT_EQ(CommSendDataEx(b, 4), 0);
    EXPECT_EQ(CommReadDataEx(b, 4), 0);
    CommPowerOnAll();
    CommClose();
}

TEST_F(LinkTest, ANewOpenReplacesTheOldLink)
{
    auto first = startSim({});
    auto second = startSim({});
    open(*first);
    // There is no CommClose in between: the second open itself has to drop the first link. The
    // first simulator's empty history shows that 267 went to the new link alone.
    open(*second);
    EXPECT_EQ(command(267).status, 1);
    EXPECT_TRUE(first->snapshot().history.empty());
    EXPECT_FALSE(second->snapshot().state.enabled);
    // A failed open still closes the link it replaces.
    const uint16_t freePort = testsupport::closedPort();
    // A working link is needed first, so that the failing send below proves the failed open closed
    // it.
    open(*first);
    EXPECT_EQ(CommOpenNetwork(kLoopback, freePort, 0), 0);
    EXPECT_EQ(CommSendCommand(268, 0, 0), 0);
}

TEST_F(LinkTest, SilentTerminalTimesOutWithinTheBound)
{
    ScopedEnv io("QUORVIL_IO_TIMEOUT_MS", "200");
    RawPeer peer;
    ASSERT_EQ(CommOpenNetwork(kLoopback, peer.port(), 0), 1);
    ASSERT_TRUE(peer.accept());
    ASSERT_EQ(CommSendCommand(268, 0, 0), 1);
    const auto start = std::chrono::steady_clock::now();
    uint16_t status;
    // The value pointer may be null when the caller doesn't want the value.
    EXPECT_EQ(CommReadReply(&status, nullptr), 0);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The lower bound leaves some room below the 200 ms set above and shows that the call did
    // wait. The upper bound is wide, so a busy machine doesn't fail the test.
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 5000);
}

namespace {

// Which read the host makes in a case: a reply, a plain block of 4 bytes or an extended block of
// 16.
enum class Call { Reply, Data4, DataEx16 };

// The payload of a successful reply with status 1 and value 7; the reads that must succeed are
// checked against it.
std::vector<uint8_t> replyBytes()
{
    const auto r = codec::encodeReply({1, 7});
    return {r.begin(), r.end()};
}

// What is left of a damaged frame must not fail the next exchange too: here the damaged
// frame's last byte is the first byte of the frame magic, so it looks like a frame start.
TEST_F(LinkTest, TheTailOfADamagedFrameDoesNotFailTheNextRead)
{
    RawPeer peer;
    ASSERT_EQ(CommOpenNetwork(kLoopback, peer.port(), 0), 1);
    ASSERT_TRUE(peer.accept());
    CommSelectMachine(1);
    ASSERT_EQ(CommSendCommand(268, 0, 0), 1);
    const auto first = peer.readFrame();
    ASSERT_TRUE(first);
    std::vector<uint8_t> damaged = peer.answer(*first, codec::Kind::Reply, 0, replyBytes());
    // Flips a bit in the first payload byte and leaves the header alone, so the frame still has
    // its proper length and fails on the checksum.
    damaged[codec::kHeaderSize] ^= 0x01; // checksum no longer fits
    damaged.back() = 0x51;               // and the frame ends like a frame start
    peer.send(damaged);
    uint16_t status = 0;
    int32_t value = 0;
    EXPECT_NE(CommReadReply(&status, &value), 1);

    ASSERT_EQ(CommSendCommand(268, 0, 0), 1);
    const auto second = peer.readFrame();
    ASSERT_TRUE(second);
    // Answers the second command, so it belongs to the current exchange. It must be found although
    // the damaged frame's last byte may still look like the start of another frame.
    peer.send(peer.answer(*second, codec::Kind::Reply, 0, replyBytes()));
    ASSERT_EQ(CommReadReply(&status, &value), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(value, 7);
    CommClose();
}

} // namespace

TEST_F(LinkTest, HostileFramesFailTheReadWithoutOverrun)
{
    // Longer than the 1000 ms bound at the end of the loop, so a read that waits for the time-out
    // can be told from one that fails at once.
    ScopedEnv io("QUORVIL_IO_TIMEOUT_MS", "1500");
    using K = codec::Kind;
    using P = const RawPeer &;
    using F = const ReceivedFrame &;
    constexpr uint8_t ExLast = codec::FlagEx | codec::FlagLast;
    struct Case {
        const char *name;
        Call call;
        int expect;
        // Builds the raw bytes the peer sends back for the received command. In the calls to
        // answer() the fifth argument is the frame's place in the answer, counted from 0, the
        // sixth says whether it is tagged, and a 1 as the seventh makes the frame stale.
        std::vector<uint8_t> (*make)(P, F);
    } cases[] = {
        {"good reply", Call::Reply, 1, [](P p, F c) { return p.answer(c, K::Reply, 0, replyBytes()); }},
        {"stale frame skipped", Call::Reply, 1,
         [](P p, F c) {
             // Both frames go out in one piece. The read has to drop the stale one and still
             // return the good one behind it.
             auto a = p.answer(c, K::Reply, 0, replyBytes(), 0, true, 1);
             auto b = p.answer(c, K::Reply, 0, replyBytes());
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }},
        {"bad checksum", Call::Reply, 0,
         [](P p, F c) {
             auto a = p.answer(c, K::Reply, 0, replyBytes());
             a.back() ^= 1;
             return a;
         }},
        {"overlong header", Call::Reply, 0,
         [](P p, F c) {
             auto a = p.answer(c, K::Data, 0, {});
             a.resize(codec::kHeaderSize);
             // Overwrites the length field with 70000, above the 65536 a frame may carry. Only the
             // header is sent, so a reader that believed the length would wait for bytes that
             // never come.
             codec::putU32(a.data() + 16, 70000);
             return a;
         }},
        {"data for a reply", Call::Reply, 0,
         [](P p, F c) {
             return p.answer(c, K::Data, 0, {1, 2, 3, 4});
         }},
        {"reply for data", Call::Data4, 0, [](P p, F c) { return p.answer(c, K::Reply, 0, replyBytes()); }},
        {"5 bytes for 4", Call::Data4, 0,
         [](P p, F c) { return p.answer(c, K::Data, 0, std::vector<uint8_t>(5, 0xAB)); }},
        {"3 bytes for 4", Call::Data4, 0,
         [](P p, F c) { return p.answer(c, K::Data, 0, std::vector<uint8_t>(3, 0xAB)); }},
        {"ex for plain", Call::Data4, 0,
         [](P p, F c) { return p.answer(c, K::Data, ExLast, std::vector<uint8_t>(4)); }},
        {"plain for ex", Call::DataEx16, 0,
         [](P p, F c) { return p.answer(c, K::Data, 0, std::vector<uint8_t>(16, 0xAB)); }},
        {"ex segment past the block", Call::DataEx16, 0,
         [](P p, F c) { return p.answer(c, K::Data, ExLast, std::vector<uint8_t>(20, 0xAB)); }},
        {"ex block short", Call::DataEx16, 0,
         [](P p, F c) { return p.answer(c, K::Data, ExLast, std::vector<uint8_t>(8, 0xAB)); }},
        {"ex block without last", Call::DataEx16, 0,
         [](P p, F c) { return p.answer(c, K::Data, codec::FlagEx, std::vector<uint8_t>(16, 0xAB)); }},
        {"ex in segments", Call::DataEx16, 1,
         [](P p, F c) {
             // 10 + 6 bytes make up the 16 asked for. The second segment has place 1 and the last
             // flag, and the read succeeds only because both are right.
             auto a = p.answer(c, K::Data, codec::FlagEx, std::vector<uint8_t>(10, 0xAB));
             auto b = p.answer(c, K::Data, ExLast, std::vector<uint8_t>(6, 0xAB), 1);
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }},
        {"closed mid frame", Call::Reply, 0,
         [](P p, F c) {
             auto a = p.answer(c, K::Reply, 0, replyBytes());
             // Ten bytes end inside the header, and the loop below closes the connection right
             // after sending them.
             a.resize(10);
             return a;
         }},
        // Frames that are not this link's next authentic one.
        {"segments swapped", Call::DataEx16, 0,
         [](P p, F c) {
             auto a = p.answer(c, K::Data, ExLast, std::vector<uint8_t>(6, 0xAB), 1);
             auto b = p.answer(c, K::Data, codec::FlagEx, std::vector<uint8_t>(10, 0xAB));
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }},
        {"segment repeated", Call::DataEx16, 0,
         [](P p, F c) {
             // Two copies of 8 bytes add up to the 16 asked for, so the sizes alone look right;
             // the second copy is wrong because it repeats place 0 where place 1 is due.
             auto a = p.answer(c, K::Data, codec::FlagEx, std::vector<uint8_t>(8, 0xAB));
             auto b = a;
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }},
        {"first frame missing", Call::Reply, 0, [](P p, F c) { return p.answer(c, K::Reply, 0, replyBytes(), 1); }},
        {"tag of another link", Call::Reply, 0,
         [](P, F c) {
             codec::Key key;
             codec::passwordKey(0, kPeerSalt, key);
             codec::Header h;
             h.kind = K::Reply;
             h.machine = c.header.machine;
             // An answer names the sequence number of the command it belongs to. Setting it
             // correctly here makes sure that the tag, and not a wrong exchange, is what fails.
             h.exchange = c.header.seq;
             std::vector<uint8_t> out;
             codec::appendTaggedFrame(out, h, replyBytes(), codec::linkKey(key, {}, {}),
                                      codec::Direction::TerminalToHost);
             return out;
         }},
        {"tag damaged", Call::Reply, 0,
         [](P p, F c) {
             auto a = p.answer(c, K::Reply, 0, replyBytes());
             // The last four bytes are the checksum, so the fifth from the end is the last byte of
             // the tag. The checksum is computed again afterwards, which leaves the tag as the
             // only thing wrong.
             a[a.size() - 5] ^= 1;
             codec::putU32(a.data() + a.size() - 4, codec::crc32(std::span<const uint8_t>(a.data(), a.size() - 4)));
             return a;
         }},
        {"frame reflected as the host's", Call::Data4, 0,
         [](P p, F c) {
             codec::Header h;
             h.kind = K::Data;
             h.machine = c.header.machine;
             h.exchange = c.header.seq;
             std::vector<uint8_t> out;
             // The link's own key is used, but with the host's direction. The tag depends on the
             // direction, so a frame made for one way is not accepted the other way.
             codec::appendTaggedFrame(out, h, std::vector<uint8_t>(4, 1), p.key(), codec::Direction::HostToTerminal);
             return out;
         }},
        // Untagged: only a refusal, all of it untagged.
        {"untagged refusal", Call::Reply, 1,
         [](P p, F c) {
             const auto r = codec::encodeReply({0, 0});
             return p.answer(c, K::Reply, 0, {r.begin(), r.end()}, 0, false);
         }},
        {"untagged success", Call::Reply, 0, [](P p, F c) { return p.answer(c, K::Reply, 0, replyBytes(), 0, false); }},
        {"untagged refusal with a value", Call::Reply, 0,
         [](P p, F c) {
             const auto r = codec::encodeReply({0, 5});
             return p.answer(c, K::Reply, 0, {r.begin(), r.end()}, 0, false);
         }},
        {"untagged zero block", Call::Data4, 1,
         [](P p, F c) { return p.answer(c, K::Data, 0, std::vector<uint8_t>(4), 0, false); }},
        {"untagged block with data", Call::Data4, 0,
         [](P p, F c) {
             return p.answer(c, K::Data, 0, {0, 0, 1, 0}, 0, false);
         }},
        {"untagged after tagged", Call::DataEx16, 0,
         [](P p, F c) {
             auto a = p.answer(c, K::Data, codec::FlagEx, std::vector<uint8_t>(8, 0xAB));
             // The first segment was tagged, so the rest must be too. Eight untagged zero bytes
             // would pass as part of a refusal, but not after a tagged start.
             auto b = p.answer(c, K::Data, ExLast, std::vector<uint8_t>(8), 1, false);
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }},
    };
    for (const Case &c : cases) {
        RawPeer peer;
        ASSERT_EQ(CommOpenNetwork(kLoopback, peer.port(), 0), 1);
        ASSERT_TRUE(peer.accept());
        CommSelectMachine(1);
        // The same command serves all cases; what differs is the answer and the read call the host
        // makes for it.
        ASSERT_EQ(CommSendCommand(263, 0, 0), 1);
        const auto cmd = peer.readFrame();
        ASSERT_TRUE(cmd) << c.name;
        peer.send(c.make(peer, *cmd));
        if (std::string(c.name) == "closed mid frame")
            peer.closeClient();
        // Eight bytes more than the longest read. The 0xCC fill lets the loop below find any write
        // behind the requested length.
        uint8_t buf[16 + 8];
        std::memset(buf, 0xCC, sizeof buf);
        uint16_t status = 0;
        int32_t value = 0;
        const auto start = std::chrono::steady_clock::now();
        int got = 0;
        // Stays 0 for a reply, in which case the whole buffer must be unchanged.
        std::size_t len = 0;
        switch (c.call) {
        case Call::Reply: got = CommReadReply(&status, &value); break;
        case Call::Data4:
            got = CommReadData(buf, 4);
            len = 4;
            break;
        case Call::DataEx16:
            got = CommReadDataEx(buf, 16);
            len = 16;
            break;
        }
        EXPECT_EQ(got, c.expect) << c.name;
        for (std::size_t i = len; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], 0xCC) << c.name << " wrote past the asked length";
        // A rejected frame must fail the call at once. The two cases left out are those where the
        // fault is that something is still missing: the last segment never comes, or the frame is
        // cut off.
        if (c.expect == 0 && std::string(c.name) != "closed mid frame"
            && std::string(c.name) != "ex block without last") {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
                << c.name << " waited instead of failing";
        }
        CommClose();
    }
}

TEST_F(LinkTest, SentDataIsSegmentedAndTagged)
{
    RawPeer peer(99);
    ASSERT_EQ(CommOpenNetwork(kLoopback, peer.port(), 99), 1);
    ASSERT_TRUE(peer.accept());
    CommSelectMachine(3);
    // 200000 bytes take four frames: three full ones of 65536 and a last one of 3392.
    std::vector<uint8_t> block(200000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(CommSendDataEx(block.data(), static_cast<int32_t>(block.size())), 1);
    std::vector<uint8_t> joined;
    uint32_t lastSeq = 0;
    for (;;) {
        const auto f = peer.readFrame();
        ASSERT_TRUE(f);
        const codec::Parsed p = codec::parseFrame(f->bytes);
        EXPECT_TRUE(codec::verifyTag(f->bytes, p, peer.key(), codec::Direction::HostToTerminal));
        EXPECT_EQ(f->header.machine, 3);
        // Sequence numbers must rise from frame to frame, and the first must be above 0 because
        // lastSeq starts there.
        EXPECT_GT(f->header.seq, lastSeq);
        lastSeq = f->header.seq;
        ASSERT_TRUE(f->header.flags & codec::FlagEx);
        joined.insert(joined.end(), f->payload.begin(), f->payload.end());
        // Leaves before the size check, since only the last segment may be shorter than the
        // maximum.
        if (f->header.flags & codec::FlagLast)
            break;
        EXPECT_EQ(f->payload.size(), codec::kMaxPayload);
    }
    EXPECT_EQ(joined, block);
    // A plain block has to fit in one frame, as only extended data is split, so one byte over the
    // limit is refused.
    std::vector<uint8_t> tooBig(codec::kMaxPayload + 1);
    EXPECT_EQ(CommSendData(tooBig.data(), static_cast<int32_t>(tooBig.size())), 0);
    EXPECT_EQ(CommSendData(nullptr, 4), 0);
    EXPECT_EQ(CommSendData(block.data(), -1), 0);
    // The next frame the peer reads must be this one, which also shows that the three refused
    // sends put nothing on the wire.
    ASSERT_EQ(CommSendData(block.data(), 4), 1);
    const auto plain = peer.readFrame();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->header.flags & codec::FlagEx, 0);
    EXPECT_EQ(plain->payload, std::vector<uint8_t>(block.begin(), block.begin() + 4));
}

namespace {

const Salt kSimSalt = {0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

codec::Parsed parsed(const std::vector<uint8_t> &f) { return codec::parseFrame(f); }

// The parse status is tested first, so the header of a frame that didn't parse is not consulted.
bool isKind(const std::vector<uint8_t> &f, codec::Kind k)
{
    const auto p = parsed(f);
    return p.status == codec::ParseStatus::Ok && p.header.kind == k;
}

} // namespace

// A session recorded on the wire and played again on a new connection, to the same
// terminal and to a twin with the same password and salt, fetches and clears nothing.
TEST_F(LinkTest, ARecordedSessionReplayedOnANewConnectionIsRefused)
{
    State st = stateWithLogs(50);
    st.password = 1234;
    // A fixed salt gives both simulators the same password and salt. What still differs is
    // whatever belongs to the single connection, and the replay has to fail on that.
    st.salt = kSimSalt;
    auto first = startSim(st);
    auto twin = startSim(st);
    std::vector<uint8_t> recorded;
    {
        Proxy proxy(first->port());
        ASSERT_EQ(CommOpenNetwork(kLoopback, proxy.port(), 1234), 1);
        CommSelectMachine(1);
        std::vector<GeneralRecord> got;
        ASSERT_TRUE(readGeneral(0, 0, got));
        EXPECT_EQ(got.size(), 50u);
        EXPECT_EQ(command(280).status, 1);
        CommClose();
        // Waits up to 2 seconds (200 times 10 ms) for the proxy to see the host's close, so that
        // the recording is complete before it is copied.
        for (int i = 0; i < 200 && !proxy.hostClosed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recorded = proxy.fromHost();
    }
    ASSERT_TRUE(first->snapshot().state.generalLog.empty());
    ASSERT_GT(recorded.size(), 0u);

    for (Simulator *sim : {twin.get(), first.get()}) {
        // The first simulator already has the two commands of the recorded session in its history
        // and the twin has none, so the new entries are counted from here.
        const std::size_t before = sim->snapshot().history.size();
        const int fd = connectLoopback(sim->port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAllBytes(fd, recorded));
        const Frames answers = readFramesUntilQuiet(fd, 300);
        ::close(fd);
        ASSERT_FALSE(answers.empty());
        // The terminal speaks first on a new connection, so the greeting is the one answer that is
        // not a refusal and is left out of the loop below.
        EXPECT_TRUE(isKind(answers.front(), codec::Kind::Greeting));
        for (std::size_t i = 1; i < answers.size(); ++i) {
            const auto p = parsed(answers[i]);
            ASSERT_EQ(p.status, codec::ParseStatus::Ok);
            EXPECT_FALSE(p.header.flags & codec::FlagTagged) << "only refusals, untagged";
            if (p.header.kind == codec::Kind::Reply) {
                codec::Reply r;
                ASSERT_TRUE(codec::decodeReply(p.payload, r));
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.value, 0);
            }
        }
        const Snapshot after = sim->snapshot();
        ASSERT_EQ(after.history.size(), before + 2); // 263 and 280, both refused
        for (std::size_t i = before; i < after.history.size(); ++i)
            EXPECT_FALSE(after.history[i].authenticated);
    }
    // Only the twin can show this: the first simulator's log was already emptied by the genuine
    // 280.
    const State t = twin->snapshot().state;
    EXPECT_EQ(t.generalLog, st.generalLog) << "nothing cleared";
    EXPECT_EQ(t.generalReadMark, 0u) << "nothing fetched";
}

// Without the password a man in the middle cannot change what the terminal said: a
// count rewritten to 0 is a receive failure, not "no records" (after which the host
// would clear the log).
TEST_F(LinkTest, AReplyRewrittenInTransitIsAReceiveFailure)
{
    auto sim = startSim(stateWithLogs(20));
    Proxy proxy(sim->port(), [](bool toTerminal, const std::vector<uint8_t> &f, Frames &out) {
        out.push_back(f);
        const auto p = parsed(f);
        codec::Reply r;
        // The 20 picks out the replies that carry the record count; other replies, such as that to
        // 268, pass unchanged.
        if (!toTerminal && p.status == codec::ParseStatus::Ok && p.header.kind == codec::Kind::Reply
            && codec::decodeReply(p.payload, r) && r.value == 20) {
            // The value follows the 4 bytes at the start of the payload. With the checksum
            // refreshed the frame looks intact, and only its tag no longer fits.
            codec::putU32(out.back().data() + codec::kHeaderSize + 4, 0);
            refreshCrc(out.back());
        }
    });
    viaProxy(proxy);
    // Both ways of learning the count are tried. The rest of each answer stays unread, and the
    // next command has to skip it.
    for (int code : {262, 263}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(CommSendCommand(code, 0, 0), 1);
        uint16_t status = 0;
        int32_t value = -1;
        EXPECT_EQ(CommReadReply(&status, &value), 0);
    }
    EXPECT_EQ(command(268).status, 1) << "the link stays usable";
}

// Frames held back and sent later, or sent twice, either way.
TEST_F(LinkTest, ReorderedAndRepeatedFramesAreRefusedOrFailTheRead)
{
    // Terminal to host: the first two chunks of a log swapped whole (reply and block
    // each), which no kind or size check would notice.
    {
        auto sim = startSim(stateWithLogs(10), 2);
        // Declared before the proxy, so they outlive it and its callback never refers to variables
        // that are gone.
        Frames held;
        int answerFrames = 0;
        Proxy proxy(sim->port(), [&](bool toTerminal, const std::vector<uint8_t> &f, Frames &out) {
            if (toTerminal || isKind(f, codec::Kind::Greeting)) {
                out.push_back(f);
                return;
            }
            ++answerFrames; // 1 announce, then reply and block per chunk
            // Frame 1 is the announce, 2 and 3 are the first chunk, 4 and 5 the second. They are
            // held until all four are there and then sent as 4, 5, 2, 3. Both chunks hold two
            // records, so counts and sizes still match.
            if (answerFrames >= 2 && answerFrames <= 5) {
                held.push_back(f);
                if (held.size() == 4)
                    out = {held[2], held[3], held[0], held[1]};
                return;
            }
            out.push_back(f);
        });
        viaProxy(proxy);
        std::vector<GeneralRecord> got;
        EXPECT_FALSE(readGeneral(0, 0, got));
        CommClose();
    }
    // Host to terminal: a command held back and delivered after the next one, and a
    // command delivered twice. The late and the repeated copy are refused.
    {
        auto sim = startSim(stateWithLogs(10));
        std::optional<std::vector<uint8_t>> heldBack;
        Proxy proxy(sim->port(), [&](bool toTerminal, const std::vector<uint8_t> &f, Frames &out) {
            const auto p = parsed(f);
            codec::Command c;
            if (!toTerminal || p.header.kind != codec::Kind::Command || !codec::decodeCommand(p.payload, c)) {
                out.push_back(f);
            } else if (c.code == 267) {
                heldBack = f;
            } else if (c.code == 268 && heldBack) {
                // 267 arrives behind 268 although it was sent first. Its sequence number is then
                // older than the last one the terminal accepted.
                out = {f, *heldBack};
                heldBack.reset();
            } else if (c.code == 280) {
                out = {f, f};
            } else {
                out.push_back(f);
            }
        });
        viaProxy(proxy);
        // The reply is not read here, as the proxy is holding the command and no answer can come
        // yet.
        ASSERT_EQ(CommSendCommand(267, 0, 0), 1);
        const Exchange late = command(268);
        EXPECT_EQ(late.status, 1);
        EXPECT_EQ(command(280).status, 1);
        EXPECT_EQ(command(262).status, 1) << "what the repeated copy drew is skipped";
        const Snapshot s = sim->snapshot();
        EXPECT_TRUE(s.state.enabled) << "the late disable was not carried out";
        EXPECT_EQ(
            s.history,
            (std::vector<CommandRecord>{
                {268, 0, 0, true}, {267, 0, 0, false}, {280, 0, 0, true}, {280, 0, 0, false}, {262, 0, 0, true}}));
    }
}

// A terminal that trickles cannot hold a call: one frame announced at 64 KiB and fed a
// byte at a time, or stale frames one after another, each well within the time-out.
TEST_F(LinkTest, ATricklingTerminalCannotHoldACall)
{
    ScopedEnv io("QUORVIL_IO_TIMEOUT_MS", "1000");
    enum class Trickle { BigFrame, StaleFrames };
    for (Trickle how : {Trickle::BigFrame, Trickle::StaleFrames}) {
        RawPeer peer;
        ASSERT_EQ(CommOpenNetwork(kLoopback, peer.port(), 0), 1);
        ASSERT_TRUE(peer.accept());
        CommSelectMachine(1);
        // With p1 equal to 1 there is no announce. 8192 records of 8 bytes are 65536 bytes,
        // exactly one full frame.
        ASSERT_EQ(CommSendCommand(263, 1, 8192), 1);
        const auto cmd = peer.readFrame();
        ASSERT_TRUE(cmd);
        std::atomic<bool> done{false};
        std::thread trickler([&] {
            // The big frame is a valid answer that just never gets finished. The other is a
            // complete reply to an older exchange, which the host has to skip each time it comes.
            std::vector<uint8_t> frame = how == Trickle::BigFrame
                                             ? peer.answer(*cmd, codec::Kind::Data, codec::FlagEx | codec::FlagLast,
                                                           std::vector<uint8_t>(codec::kMaxPayload, 1))
                                             : peer.answer(*cmd, codec::Kind::Reply, 0, replyBytes(), 0, true, 1);
            peer.send(std::vector<uint8_t>(frame.begin(), frame.begin() + codec::kHeaderSize));
            std::size_t at = codec::kHeaderSize;
            while (!done) {
                // Both pauses are shorter than the 1000 ms limit, so a time-out that started again
                // with each byte or frame would never fire. At 300 ms a byte, the 65536 bytes
                // would take more than five hours.
                std::this_thread::sleep_for(std::chrono::milliseconds(how == Trickle::BigFrame ? 300 : 100));
                if (how == Trickle::BigFrame) {
                    peer.send({frame[at++]});
                } else {
                    peer.send(std::vector<uint8_t>(frame.begin() + static_cast<long>(at), frame.end()));
                    // The first round sends what follows the header; from then on each round sends
                    // the whole frame again from its start.
                    at = 0;
                }
            }
        });
        const auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> block(codec::kMaxPayload);
        uint16_t status;
        const int32_t got = how == Trickle::BigFrame ? CommReadDataEx(block.data(), codec::kMaxPayload)
                                                     : CommReadReply(&status, nullptr);
        const auto took = std::chrono::steady_clock::now() - start;
        done = true;
        // The thread uses peer, cmd and done by reference, so it must end before they go out of
        // scope. For the same reason the checks come after the join: an ASSERT that returned
        // earlier would destroy a running thread and end the program.
        trickler.join();
        EXPECT_EQ(got, 0);
        EXPECT_LT(took, std::chrono::milliseconds(5000)) << "the call must end at its deadline";
        CommClose();
    }
}
