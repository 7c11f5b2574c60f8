/*
 * Runs a control's log reads, Gets and Empty calls against a FakeLink that holds a script of
 * expected commands and prepared answers. A read fills one of two lists in the shared state, and
 * Gets then take records from it one by one at a cursor. A test therefore scripts and runs the
 * read first, then scripts one select for each Get that should succeed. Results and error codes
 * are compared, and verify tells whether the script was followed.
 */
#include "fakelink.h"
#include "quorvil_codec/bytes.h"
#include "vordek/logs.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <functional>

using vordek::VORDEK;
using vordek::test::FakeLink;
using vordek::test::words;

namespace {

// The outputs start at -1, a value that no record in these tests decodes to, so a failed Get can
// be shown to have left them alone.
struct General {
    int32_t tMachine = -1, enroll = -1, eMachine = -1, verify = -1, year = -1, month = -1, day = -1, hour = -1,
            minute = -1;
};

struct Super {
    int32_t tMachine = -1, sEnroll = -1, sMachine = -1, gEnroll = -1, gMachine = -1, manipulation = -1, backup = -1,
            year = -1, month = -1, day = -1, hour = -1, minute = -1;
};

class Logs : public testing::Test {
protected:
    int32_t error()
    {
        // None of the tests expects 0x7777, so it shows up in the comparison if GetLastError
        // writes nothing.
        int32_t code = 0x7777;
        control.GetLastError(code);
        return code;
    }
    bool get(int32_t m, General &g)
    {
        return control.GetAllGLogData(m, g.tMachine, g.enroll, g.eMachine, g.verify, g.year, g.month, g.day, g.hour,
                                      g.minute);
    }
    bool get(int32_t m, Super &s)
    {
        return control.GetAllSLogData(m, s.tMachine, s.sEnroll, s.sMachine, s.gEnroll, s.gMachine, s.manipulation,
                                      s.backup, s.year, s.month, s.day, s.hour, s.minute);
    }
    // A general list of `n` records from terminal `m`, read through ReadAllGLogData.
    void fillGeneral(int32_t m, uint32_t n)
    {
        FakeLink l;
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < n; ++i) {
            // The second word packs enroll i + 1 above verify 1: for i = 2 it is 3 * 16 + 1 = 49,
            // at minute 2.
            auto w = words({i * 60, (i + 1) * 16 + 1});
            data.insert(data.end(), w.begin(), w.end());
        }
        // One chunk carries the whole total, so n must be above 0: a total of 0 ends the read
        // without a chunk or closing reply.
        l.select(m).command(263).reply(1, int32_t(n)).reply(1, int32_t(n)).readDataEx(data).reply(1);
        // An ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(control.ReadAllGLogData(m));
        ASSERT_TRUE(l.verify()) << l.report();
    }
    void verifyLink() { EXPECT_TRUE(link.verify()) << link.report(); }

    // gtest builds a new fixture for each test, but the lists are in shared state outside the
    // control, so a test that depends on their content must fill them itself.
    VORDEK control;
    FakeLink link;
};

std::vector<uint8_t> generalRecord(uint32_t time, uint32_t enroll, uint32_t verify)
{
    // verify must stay below 16 to keep out of the enroll bits: 195 and 1 give 195 * 16 + 1 =
    // 3121.
    return words({time, enroll << 4 | verify});
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// The terminal gives two counts, one in the reply to 262 and one as a data word after it. ReadMark
// true requests the second, false the first. The records then come in chunks of 3 and 2, and the
// second chunk must be appended to the first.
TEST_F(Logs, ReadGeneralLogDataRequestsTheCountReadMarkChooses)
{
    struct Case {
        bool readMark;
        int32_t first;
        int32_t second;
        int32_t requested;
    };
    const Case cases[] = {{true, 100, 5, 5}, {false, 5, 100, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.readMark);
        link.clear();
        control.setReadMark(c.readMark);
        link.select(7)
            .command(262)
            .reply(1, c.first)
            .readData(words({uint32_t(c.second)}))
            .command(263, 1, c.requested)
            .reply(1, 3)
            .readDataEx(concat({generalRecord(0, 1, 1), generalRecord(60, 2, 2), generalRecord(120, 3, 3)}))
            .reply(1, 2)
            .readDataEx(concat({generalRecord(180, 4, 4), generalRecord(240, 5, 5)}))
            .reply(0); // the closing reply's status is not tested
        // An old code is planted so that the 0 expected below has to come from the read itself.
        vordek::setLastError(3);
        EXPECT_TRUE(control.ReadGeneralLogData(7));
        EXPECT_EQ(error(), 0);
        verifyLink();

        link.clear();
        for (int i = 1; i <= 5; ++i) {
            SCOPED_TRACE(i);
            link.select(7);
            General g;
            ASSERT_TRUE(get(7, g));
            EXPECT_EQ(g.enroll, i);
            EXPECT_EQ(g.verify, i);
            EXPECT_EQ(g.minute, i - 1);
            EXPECT_EQ(error(), 0);
        }
        // Five selects were scripted for five records; the sixth Get must notice the end of the
        // list before it selects anything.
        General g;
        EXPECT_FALSE(get(7, g));
        EXPECT_EQ(error(), 6);
        EXPECT_EQ(g.enroll, -1);
        verifyLink();
    }
}

TEST_F(Logs, ReadGeneralLogDataTestsTheStatusOnlyAfterTheSecondCount)
{
    // The status is already 0, yet the script still offers the second count: it must be taken off
    // the link before the refusal is reported, or verification fails.
    link.select(1).command(262).reply(0, 10).readData(words({10}));
    EXPECT_FALSE(control.ReadGeneralLogData(1));
    EXPECT_EQ(error(), 5);
    verifyLink();
}

// Finding no records is a success for the read, with code 6 beside the true result. A 0 in either
// count is enough, whichever one ReadMark would request, and no fetch command follows.
TEST_F(Logs, NoRecordsIsTrueWithSixAndTheFirstGetFails)
{
    struct Case {
        const char *name;
        std::function<void(FakeLink &)> script;
        std::function<bool(VORDEK &)> read;
        bool general;
    };
    const Case cases[] = {
        {"ReadAllGLogData total 0", [](FakeLink &l) { l.select(2).command(263).reply(1, 0); },
         [](VORDEK &c) { return c.ReadAllGLogData(2); }, true},
        {"ReadGeneralLogData first count 0",
         [](FakeLink &l) { l.select(2).command(262).reply(1, 0).readData(words({4})); },
         [](VORDEK &c) { return c.ReadGeneralLogData(2); }, true},
        {"ReadGeneralLogData second count 0",
         [](FakeLink &l) { l.select(2).command(262).reply(1, 4).readData(words({0})); },
         [](VORDEK &c) { return c.ReadGeneralLogData(2); }, true},
        {"ReadAllSLogData total 0", [](FakeLink &l) { l.select(2).command(261).reply(1, 0); },
         [](VORDEK &c) { return c.ReadAllSLogData(2); }, false},
        {"ReadSuperLogData first count 0",
         [](FakeLink &l) { l.select(2).command(260).reply(1, 0).readData(words({4})); },
         [](VORDEK &c) { return c.ReadSuperLogData(2); }, false},
        {"ReadSuperLogData second count 0",
         [](FakeLink &l) { l.select(2).command(260).reply(1, 4).readData(words({0})); },
         [](VORDEK &c) { return c.ReadSuperLogData(2); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fillGeneral(2, 3); // a previous list that the empty result must replace
        link.clear();
        c.script(link);
        EXPECT_TRUE(c.read(control));
        EXPECT_EQ(error(), 6);
        verifyLink();
        link.clear();
        General g;
        Super s;
        EXPECT_FALSE(c.general ? get(2, g) : get(2, s));
        EXPECT_EQ(error(), 6);
        verifyLink();
    }
}

// Times are seconds from 2000-01-01. 5097600 is 59 days of 86400 seconds, and 31 + 28 days lead to
// 29 February of that leap year; 31622400 is 366 days, the start of 2001.
TEST_F(Logs, ReadAllGLogDataDecodesEveryRecordInPlace)
{
    link.select(1)
        .command(263)
        .reply(1, 3)
        .reply(1, 2)
        .readDataEx(concat({generalRecord(0, 195, 1), generalRecord(5097600, 1, 15)}))
        .reply(1, 1)
        .readDataEx(words({31622400u + 13 * 3600 + 59 * 60 + 59, 0xFFFFFFFFu}))
        .reply(1);
    EXPECT_TRUE(control.ReadAllGLogData(1));
    verifyLink();

    struct Want {
        int32_t enroll, verify, year, month, day, hour, minute;
    };
    // The last record's second word is all ones: an unsigned shift by 4 gives 0x0FFFFFFF, where a
    // signed one would give -1.
    const Want want[] = {
        {195, 1, 2000, 1, 1, 0, 0},
        {1, 15, 2000, 2, 29, 0, 0},
        {0x0FFFFFFF, 15, 2001, 1, 1, 13, 59}, // enroll is the top 28 bits, unsigned; seconds dropped
    };
    link.clear();
    for (const auto &w : want) {
        link.select(1);
        General g;
        ASSERT_TRUE(get(1, g));
        EXPECT_EQ(g.tMachine, 1);
        EXPECT_EQ(g.eMachine, 1);
        EXPECT_EQ(g.enroll, w.enroll);
        EXPECT_EQ(g.verify, w.verify);
        EXPECT_EQ(g.year, w.year);
        EXPECT_EQ(g.month, w.month);
        EXPECT_EQ(g.day, w.day);
        EXPECT_EQ(g.hour, w.hour);
        EXPECT_EQ(g.minute, w.minute);
    }
    verifyLink();
}

// 300 is 256 + 44: the link still sees a select of 300, but the list is filed under 44. A Get
// compares its terminal number with that owner, so 300 is refused with code 4 and 44 succeeds.
TEST_F(Logs, ReadAllKeepsOnlyTheLowEightBitsOfTheTerminalNumber)
{
    link.select(300).command(263).reply(1, 1).reply(1, 1).readDataEx(generalRecord(0, 5, 1)).reply(1);
    EXPECT_TRUE(control.ReadAllGLogData(300));
    verifyLink();
    EXPECT_EQ(vordek::sharedState().generalLog.machineNumber, 44);

    link.clear();
    General g;
    EXPECT_FALSE(get(300, g));
    EXPECT_EQ(error(), 4);
    EXPECT_EQ(g.enroll, -1);
    verifyLink(); // a refused Get selects nothing
    EXPECT_EQ(vordek::sharedState().generalLog.cursor, 0);

    link.select(44);
    EXPECT_TRUE(get(44, g));
    EXPECT_EQ(g.enroll, 5);
    verifyLink();

    // The whole number is kept by the plain reads.
    link.clear();
    link.select(300)
        .command(262)
        .reply(1, 1)
        .readData(words({1}))
        .command(263, 1, 1)
        .reply(1, 1)
        .readDataEx(generalRecord(0, 6, 1))
        .reply(1);
    EXPECT_TRUE(control.ReadGeneralLogData(300));
    EXPECT_EQ(vordek::sharedState().generalLog.machineNumber, 300);
    link.clear();
    link.select(300).command(261).reply(1, 1).reply(1, 1).readDataEx(words({0, 0, 0})).reply(1);
    EXPECT_TRUE(control.ReadAllSLogData(300));
    EXPECT_EQ(vordek::sharedState().superLog.machineNumber, 44);
    verifyLink();
}

// The code depends on where the exchange breaks: 2 when a command is not sent, 3 when an answer is
// lost, 5 when the terminal refuses or gives impossible numbers. Each script ends at that point,
// so a read must not carry on past it.
TEST_F(Logs, AFailedOrInconsistentGeneralReadIsFalseAndKeepsTheOldList)
{
    struct Case {
        const char *name;
        std::function<void(FakeLink &)> script;
        bool all;
        int32_t error;
    };
    // In the overflow case 0x20000000 records of 8 bytes make 2^32 bytes, which wraps to 0 in 32
    // bits. The chunk therefore has to be compared as a record count with the 4 that remain,
    // before it is multiplied.
    const Case cases[] = {
        {"command not sent", [](FakeLink &l) { l.command(263, 0, 0, 0); }, true, 2},
        {"count reply lost", [](FakeLink &l) { l.command(263).reply(1, 4, 0); }, true, 3},
        {"count refused", [](FakeLink &l) { l.command(263).reply(0, 4); }, true, 5},
        {"second count lost", [](FakeLink &l) { l.command(262).reply(1, 4).readDataFails(4); }, false, 3},
        {"fetch not sent", [](FakeLink &l) { l.command(262).reply(1, 4).readData(words({4})).command(263, 1, 4, 0); },
         false, 2},
        {"chunk refused", [](FakeLink &l) { l.command(263).reply(1, 4).reply(0, 4); }, true, 5},
        {"chunk lost", [](FakeLink &l) { l.command(263).reply(1, 4).reply(1, 4).readDataExFails(32); }, true, 3},
        {"closing reply lost",
         [](FakeLink &l) { l.command(263).reply(1, 1).reply(1, 1).readDataEx(generalRecord(1, 1, 1)).reply(1, 0, 0); },
         true, 3},
        {"more announced than the list holds", [](FakeLink &l) { l.command(263).reply(1, 300001); }, true, 5},
        {"negative total", [](FakeLink &l) { l.command(263).reply(1, -1); }, true, 5},
        {"more requested than the list holds: no fetch is sent",
         [](FakeLink &l) { l.command(262).reply(1, 300001).readData(words({2})); }, false, 5},
        {"a chunk of 0 while records remain", [](FakeLink &l) { l.command(263).reply(1, 4).reply(1, 0); }, true, 5},
        {"a negative chunk", [](FakeLink &l) { l.command(263).reply(1, 4).reply(1, -2); }, true, 5},
        {"a chunk larger than what remains",
         [](FakeLink &l) {
             l.command(263)
                 .reply(1, 3)
                 .reply(1, 2)
                 .readDataEx(concat({generalRecord(1, 1, 1), generalRecord(2, 2, 1)}))
                 .reply(1, 2);
         },
         true, 5},
        {"a chunk whose byte count would overflow",
         [](FakeLink &l) { l.command(263).reply(1, 4).reply(1, 0x20000000); }, true, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again with 3 records and moves the cursor to 1, so the checks below can
        // tell an untouched list from one that was cleared or rewound.
        fillGeneral(9, 3);
        General first;
        link.clear();
        link.select(9);
        ASSERT_TRUE(get(9, first)); // cursor 1 of 3

        link.clear();
        link.select(9);
        c.script(link);
        EXPECT_FALSE(c.all ? control.ReadAllGLogData(9) : control.ReadGeneralLogData(9));
        EXPECT_EQ(error(), c.error);
        verifyLink();
        EXPECT_EQ(vordek::sharedState().generalLog.count, 3);
        EXPECT_EQ(vordek::sharedState().generalLog.cursor, 1);
    }
}

TEST_F(Logs, AFullGeneralListIsReadWithoutOverrun)
{
    // Three chunks of 100000 records, 800000 bytes each, fill the list exactly. Record n holds n
    // as both time and enroll number, so the last one, 299999, shows whether the final chunk
    // landed in its place.
    constexpr int32_t kFull = 300000;
    constexpr int32_t kChunk = 100000;
    std::vector<uint8_t> chunk(std::size_t(kChunk) * 8);
    link.select(1).command(263).reply(1, kFull);
    for (int32_t i = 0; i < kFull / kChunk; ++i) {
        for (int32_t r = 0; r < kChunk; ++r) {
            const uint32_t n = uint32_t(i * kChunk + r);
            quorvil::codec::putU32(&chunk[std::size_t(r) * 8], n);
            quorvil::codec::putU32(&chunk[std::size_t(r) * 8 + 4], n << 4);
        }
        link.reply(1, kChunk).readDataEx(chunk);
    }
    link.reply(1);
    EXPECT_TRUE(control.ReadAllGLogData(1));
    verifyLink();
    const auto &list = vordek::sharedState().generalLog;
    EXPECT_EQ(list.count, kFull);
    EXPECT_EQ(quorvil::codec::getU32(list.record(kFull - 1) + 4) >> 4, uint32_t(kFull - 1));
}

// A super record is three words, 12 bytes: the time, the manager's enroll number above 4 ignored
// bits, and the user's enroll number above a 4-bit index that is translated into the manipulation
// code, 0 to 13 and 3 to 3 here. All records come in a single block.
TEST_F(Logs, SuperReadsTakeOneBlock)
{
    const auto records = concat({words({0, 7u << 4, 42u << 4 | 0}), words({86400 + 3600, 8u << 4 | 9, 43u << 4 | 3})});
    struct Case {
        const char *name;
        std::function<void(FakeLink &)> script;
        std::function<bool(VORDEK &)> read;
    };
    // In the two ReadSuperLogData cases 9 is the count that ReadMark must pass over. A closing
    // reply with status 0 still leaves the read successful.
    const Case cases[] = {
        {"ReadSuperLogData, ReadMark false",
         [&](FakeLink &l) {
             l.select(5)
                 .command(260)
                 .reply(1, 2)
                 .readData(words({9}))
                 .command(261, 1, 2)
                 .reply(1, 2)
                 .readDataEx(records)
                 .reply(0);
         },
         [](VORDEK &c) {
             c.setReadMark(false);
             return c.ReadSuperLogData(5);
         }},
        {"ReadSuperLogData, ReadMark true",
         [&](FakeLink &l) {
             l.select(5)
                 .command(260)
                 .reply(1, 9)
                 .readData(words({2}))
                 .command(261, 1, 2)
                 .reply(1, 2)
                 .readDataEx(records)
                 .reply(1);
         },
         [](VORDEK &c) {
             c.setReadMark(true);
             return c.ReadSuperLogData(5);
         }},
        {"ReadAllSLogData",
         [&](FakeLink &l) { l.select(5).command(261).reply(1, 2).reply(1, 2).readDataEx(records).reply(0); },
         [](VORDEK &c) { return c.ReadAllSLogData(5); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        link.clear();
        c.script(link);
        EXPECT_TRUE(c.read(control));
        EXPECT_EQ(error(), 0);
        verifyLink();

        link.clear();
        link.select(5).select(5);
        Super s;
        s.backup = 12345;
        ASSERT_TRUE(get(5, s));
        EXPECT_EQ(s.sEnroll, 7);
        EXPECT_EQ(s.gEnroll, 42);
        EXPECT_EQ(s.manipulation, 13);
        EXPECT_EQ(s.backup, 12345); // never written
        EXPECT_EQ(s.tMachine, 5);
        EXPECT_EQ(s.sMachine, 5);
        EXPECT_EQ(s.gMachine, 5);
        EXPECT_EQ(s.year, 2000);
        EXPECT_EQ(s.day, 1);
        // The second time is 86400 + 3600 seconds, one day and one hour: day 2, hour 1.
        ASSERT_TRUE(get(5, s));
        EXPECT_EQ(s.sEnroll, 8); // the manager's low bits are not used
        EXPECT_EQ(s.gEnroll, 43);
        EXPECT_EQ(s.manipulation, 3);
        EXPECT_EQ(s.day, 2);
        EXPECT_EQ(s.hour, 1);
        EXPECT_EQ(s.backup, 12345);
        EXPECT_FALSE(get(5, s));
        EXPECT_EQ(error(), 6);
        verifyLink();
    }
}

TEST_F(Logs, ManipulationTableCoversEveryIndex)
{
    // Index 0 gives 13, 1 to 3 give 3, 4 to 6 give 4, 7 to 14 give the index less 2, and 15 gives
    // 0.
    const int32_t want[16] = {13, 3, 3, 3, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0};
    std::vector<uint8_t> records;
    for (uint32_t i = 0; i < 16; ++i) {
        // User number 100 + i ties each result to its index: for i = 7 the word is 107 * 16 + 7 =
        // 1719, read back as user 107 and manipulation 5.
        auto w = words({0, 1u << 4, (100 + i) << 4 | i});
        records.insert(records.end(), w.begin(), w.end());
    }
    link.select(1).command(261).reply(1, 16).reply(1, 16).readDataEx(records).reply(1);
    ASSERT_TRUE(control.ReadAllSLogData(1));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        link.select(1);
        Super s;
        ASSERT_TRUE(get(1, s));
        EXPECT_EQ(s.manipulation, want[i]);
        EXPECT_EQ(s.gEnroll, 100 + i);
    }
    verifyLink();
}

// The super list holds 2500 records, so 2501 is refused as a requested count, a total or a block.
// A block is also measured against the total: 3 would fit the list but exceeds the 2 announced.
// The lost block of 24 bytes is 2 records of 12.
TEST_F(Logs, AFailedOrInconsistentSuperReadIsFalse)
{
    struct Case {
        const char *name;
        std::function<void(FakeLink &)> script;
        bool all;
        int32_t error;
    };
    const Case cases[] = {
        {"count refused before the second count", [](FakeLink &l) { l.command(260).reply(0, 2); }, false, 5},
        {"second count lost", [](FakeLink &l) { l.command(260).reply(1, 2).readDataFails(4); }, false, 3},
        {"fetch refused",
         [](FakeLink &l) { l.command(260).reply(1, 2).readData(words({2})).command(261, 1, 2).reply(0, 2); }, false, 5},
        {"more requested than the list holds: no fetch is sent",
         [](FakeLink &l) { l.command(260).reply(1, 2501).readData(words({1})); }, false, 5},
        {"total refused", [](FakeLink &l) { l.command(261).reply(0, 2); }, true, 5},
        {"more announced than the list holds", [](FakeLink &l) { l.command(261).reply(1, 2501); }, true, 5},
        {"block announced larger than the total", [](FakeLink &l) { l.command(261).reply(1, 2).reply(1, 3); }, true, 5},
        {"block announced larger than the list", [](FakeLink &l) { l.command(261).reply(1, 2500).reply(1, 2501); },
         true, 5},
        {"negative block", [](FakeLink &l) { l.command(261).reply(1, 2).reply(1, -1); }, true, 5},
        {"block refused", [](FakeLink &l) { l.command(261).reply(1, 2).reply(0, 2); }, true, 5},
        {"block lost", [](FakeLink &l) { l.command(261).reply(1, 2).reply(1, 2).readDataExFails(24); }, true, 3},
        {"closing reply lost",
         [](FakeLink &l) {
             l.command(261).reply(1, 1).reply(1, 1).readDataEx(words({0, 0, 0})).reply(1, 0, 0);
         },
         true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        link.clear();
        link.select(4);
        c.script(link);
        EXPECT_FALSE(c.all ? control.ReadAllSLogData(4) : control.ReadSuperLogData(4));
        EXPECT_EQ(error(), c.error);
        verifyLink();
    }
}

// An Empty call only sends a command to the terminal; the list already read keeps its 2 records.
// The refusal codes differ in sign: -5 from EmptyGeneralLogData, 5 from EmptySuperLogData.
TEST_F(Logs, EmptyClearsTheTerminalNotTheListAndReportsRefusal)
{
    fillGeneral(3, 2);
    struct Case {
        bool general;
        uint16_t status;
        bool ok;
        int32_t error;
    };
    const Case cases[] = {{true, 1, true, 0}, {true, 0, false, -5}, {false, 1, true, 0}, {false, 0, false, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.general << " " << c.status);
        link.clear();
        link.select(3).command(c.general ? 280 : 281).reply(c.status);
        EXPECT_EQ(c.general ? control.EmptyGeneralLogData(3) : control.EmptySuperLogData(3), c.ok);
        EXPECT_EQ(error(), c.error);
        verifyLink();
    }
    link.clear();
    link.select(3).command(280, 0, 0, 0);
    EXPECT_FALSE(control.EmptyGeneralLogData(3));
    EXPECT_EQ(error(), 2);
    EXPECT_EQ(vordek::sharedState().generalLog.count, 2);
    verifyLink();
}

TEST_F(Logs, TwoInstancesShareTheLists)
{
    fillGeneral(6, 2);
    // The cursor is shared as well as the records: other takes the first one, so control goes on
    // with the second, enroll 2.
    VORDEK other;
    int32_t o[9];
    link.clear();
    link.select(6);
    EXPECT_TRUE(other.GetGeneralLogData(6, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8]));
    EXPECT_EQ(o[1], 1);
    General g;
    link.select(6);
    EXPECT_TRUE(get(6, g));
    EXPECT_EQ(g.enroll, 2);
    verifyLink();
}
