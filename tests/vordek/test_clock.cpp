// Clock, status, information and bell operations: exact call sequences over the fake link.
#include "fakelink.h"
#include "vordek/clock.h"
#include "vordek/codepage.h"
#include "vordek/dispatch.h"
#include "vordek/logs.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <array>
#include <functional>
#include <vector>

using automation::MemberKind;
using automation::Variant;
using vordek::VORDEK;
using vordek::test::FakeLink;
using vordek::test::words;

namespace {

// Tests script the fake with the exact link calls one operation should make, run the operation on
// `control`, then check the out-values, the last error and the script. The script stays in `link`
// between steps, so a test that runs several exchanges clears it before scripting the next.
class Clock : public testing::Test {
protected:
    // The starting value 0x7777 is none of the codes these tests expect, so a GetLastError that
    // left its argument alone would show up as a mismatch.
    int32_t error()
    {
        int32_t code = 0x7777;
        control.GetLastError(code);
        return code;
    }
    // A scripted call that never arrived counts as a failure as well as an unexpected one. It uses
    // EXPECT, so the rest of a loop over cases still runs.
    void verifyLink() { EXPECT_TRUE(link.verify()) << link.report(); }

    VORDEK control;
    FakeLink link;
};

// Bytes that count up from `first` and wrap at 256: bytes(704, 3) starts 3, 4, 5 and reaches 0 at
// index 253. Neighbouring bytes differ, so a block shifted by one place does not compare equal.
std::vector<uint8_t> bytes(std::size_t n, uint8_t first = 0)
{
    std::vector<uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = uint8_t(first + i);
    return b;
}

} // namespace

// Runs each operation through four outcomes: accepted (error 0), refused by status 0 (error 5),
// command not sent (error 2) and reply not read (error 3). The parameters must land in the command
// as listed, and a missing one must go out as 0.
TEST_F(Clock, OneReplyOperationsSendTheirCommandAndTestTheStatus)
{
    struct Case {
        const char *name;
        int32_t code, p1, p2;
        std::function<bool(VORDEK &)> call;
    };
    const Case cases[] = {
        {"PowerOffDevice", 272, 0, 0, [](VORDEK &c) { return c.PowerOffDevice(3); }},
        {"ClearKeeperData", 276, 0, 0, [](VORDEK &c) { return c.ClearKeeperData(3); }},
        {"EmptyEnrollData", 279, 0, 0, [](VORDEK &c) { return c.EmptyEnrollData(3); }},
        {"SetDoorStatus", 287, 2, 0, [](VORDEK &c) { return c.SetDoorStatus(3, 2); }},
        {"SetDeviceInfo", 266, 9, 7, [](VORDEK &c) { return c.SetDeviceInfo(3, 9, 7); }},
        {"SetDeviceInfo 6", 266, 6, 1500, [](VORDEK &c) { return c.SetDeviceInfo(3, 6, 1500); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t status : {uint16_t(1), uint16_t(0)}) {
            link.clear();
            link.select(3).command(c.code, c.p1, c.p2).reply(status);
            // Seeded with a code that neither outcome expects, so a success must clear the old
            // error to 0 and a refusal must replace it with 5.
            vordek::setLastError(3);
            EXPECT_EQ(c.call(control), status != 0);
            EXPECT_EQ(error(), status != 0 ? 0 : 5);
            verifyLink();
        }
        link.clear();
        // The last argument makes the send itself fail. No reply is scripted, so an operation that
        // went on to read one would fail verification.
        link.select(3).command(c.code, c.p1, c.p2, 0);
        EXPECT_FALSE(c.call(control));
        EXPECT_EQ(error(), 2);
        verifyLink();
        link.clear();
        // The reply carries the good status 1 but the read returns 0. The failed read must win: an
        // operation that looked at the status alone would report success here.
        link.select(3).command(c.code, c.p1, c.p2).reply(1, 0, 0);
        EXPECT_FALSE(c.call(control));
        EXPECT_EQ(error(), 3);
        verifyLink();
    }
}

// The values sit just outside the accepted ranges: terminals 0 and 256, statuses 0 and 8, infos 0
// and 13. A refusal must set error 4 and leave the caller's value at -1, with no link call made.
TEST_F(Clock, ArgumentChecksRefuseBeforeAnythingIsSent)
{
    int32_t value = -1;
    struct Case {
        const char *name;
        std::function<bool(VORDEK &)> call;
    };
    const Case cases[] = {
        {"status terminal 0", [&](VORDEK &c) { return c.GetDeviceStatus(0, 1, value); }},
        {"status terminal 256", [&](VORDEK &c) { return c.GetDeviceStatus(256, 1, value); }},
        {"status 0", [&](VORDEK &c) { return c.GetDeviceStatus(1, 0, value); }},
        {"status 8", [&](VORDEK &c) { return c.GetDeviceStatus(1, 8, value); }},
        {"info terminal 0", [&](VORDEK &c) { return c.GetDeviceInfo(0, 1, value); }},
        {"info 0", [&](VORDEK &c) { return c.GetDeviceInfo(1, 0, value); }},
        {"info 13", [&](VORDEK &c) { return c.GetDeviceInfo(1, 13, value); }},
        {"set info terminal 256", [&](VORDEK &c) { return c.SetDeviceInfo(256, 1, 1); }},
        {"set info 13", [&](VORDEK &c) { return c.SetDeviceInfo(1, 13, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, since otherwise the 4 left by the case before would satisfy the
        // check.
        vordek::setLastError(0);
        EXPECT_FALSE(c.call(control));
        EXPECT_EQ(error(), 4);
        EXPECT_EQ(value, -1);
    }
    verifyLink(); // nothing scripted, nothing called
}

// Tests both edges of each info's range, taken from the library's own table, which is indexed from
// 0 while infos count from 1. One below `low` and one above `high` must be refused unsent; `low`
// and `high` themselves must go out as the second command parameter.
TEST_F(Clock, SetDeviceInfoTakesExactlyTheRangeOfEachInfo)
{
    for (int32_t info = 1; info <= 12; ++info) {
        const vordek::ValueRange r = vordek::kDeviceInfoRanges[info - 1];
        SCOPED_TRACE(info);
        for (int32_t v : {r.low - 1, r.high + 1}) {
            link.clear();
            EXPECT_FALSE(control.SetDeviceInfo(1, info, v)) << v;
            EXPECT_EQ(error(), 4);
            verifyLink();
        }
        for (int32_t v : {r.low, r.high}) {
            link.clear();
            link.select(1).command(266, info, v).reply(1);
            EXPECT_TRUE(control.SetDeviceInfo(1, info, v)) << v;
            verifyLink();
        }
    }
    // The two cases named for it: 9 takes 3 to 7.
    link.clear();
    // A literal value here pins the lower limit independently of the table, which the loop above
    // cannot do because it takes its expectations from that table.
    EXPECT_FALSE(control.SetDeviceInfo(1, 9, 2));
    EXPECT_EQ(error(), 4);
    verifyLink();
}

// The number asked for travels as the first command parameter and the answer comes back in the
// reply's value, with no data block in between.
TEST_F(Clock, StatusAndInfoValuesComeStraightFromTheReply)
{
    int32_t value = -1;
    link.select(5).command(264, 3, 0).reply(1, 1234);
    EXPECT_TRUE(control.GetDeviceStatus(5, 3, value));
    EXPECT_EQ(value, 1234);
    verifyLink();

    // A refusal still wrote the value.
    link.clear();
    link.select(5).command(265, 12, 0).reply(0, 77);
    EXPECT_FALSE(control.GetDeviceInfo(5, 12, value));
    EXPECT_EQ(value, 77);
    EXPECT_EQ(error(), 5);
    verifyLink();
}

// The terminal's time is a count of seconds from 2000-01-01 00:00:00. For 356428182 that is 4125
// whole days plus 7 h 49 min 42 s, giving 2011-04-18 07:49; the seconds have no out-value and are
// dropped. Days of the week run from 0 for Sunday to 6 for Saturday: day 0 was a Saturday, and (6
// + 4125) mod 7 is 1, a Monday.
TEST_F(Clock, GetDeviceTimeDecodesTheTerminalValueAndItsDayOfWeek)
{
    struct Case {
        uint32_t t;
        int32_t y, mo, d, h, mi, dow;
    };
    const Case cases[] = {
        {356428182, 2011, 4, 18, 7, 49, 1},
        {0, 2000, 1, 1, 0, 0, 6},
        {vordek::encodeTime(2024, 2, 29, 23, 59, 59), 2024, 2, 29, 23, 59, 4},
        {vordek::encodeTime(2024, 6, 9, 12, 0, 0), 2024, 6, 9, 12, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        link.clear();
        // The four data bytes come before the reply here, so the operation holds a time before it
        // knows whether the terminal accepted the command. The 4 in the command matches the length
        // of that block.
        link.select(2).command(270, 0, 4).readData(words({c.t})).reply(1);
        int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, dow = -1;
        ASSERT_TRUE(control.GetDeviceTime(2, y, mo, d, h, mi, dow));
        EXPECT_EQ(error(), 0);
        using Six = std::array<int32_t, 6>;
        EXPECT_EQ((Six{y, mo, d, h, mi, dow}), (Six{c.y, c.mo, c.d, c.h, c.mi, c.dow}));
        verifyLink();
    }

    // Refused: the out-values stay as they were.
    link.clear();
    // The block arrives intact and the refusal follows it, so the decoded time must be held back
    // until the status has been tested.
    link.select(2).command(270, 0, 4).readData(words({356428182})).reply(0);
    int32_t y = -1, mo = -1, d = -1, h = -1, mi = -1, dow = -1;
    EXPECT_FALSE(control.GetDeviceTime(2, y, mo, d, h, mi, dow));
    EXPECT_EQ(error(), 5);
    EXPECT_EQ((std::array<int32_t, 6>{y, mo, d, h, mi, dow}), (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));
    verifyLink();

    link.clear();
    // A failed block read ends the exchange. No reply is scripted, so trying to read one would
    // fail verification, and the error is 3 as for a failed reply.
    link.select(2).command(270, 0, 4).readDataFails(4);
    EXPECT_FALSE(control.GetDeviceTime(2, y, mo, d, h, mi, dow));
    EXPECT_EQ(error(), 3);
    verifyLink();
}

// The time is sent as four bytes between the command and the reply. Since the operation reads the
// clock itself, the test can only predict those bytes if both readings fall in the same second.
TEST_F(Clock, SetDeviceTimeSendsThePcsLocalTimeNow)
{
    // Retried when the second changes under the call, so the expected bytes are exact.
    for (int attempt = 0; attempt < 5; ++attempt) {
        link.clear();
        const QDateTime before = QDateTime::currentDateTime();
        link.select(4).command(271, 0, 4).sendData(words({vordek::terminalTimeOf(before)})).reply(1);
        // The result is kept and not checked yet: if the second has rolled over, the sent bytes
        // may differ from the script, and the attempt must be dropped before any expectation runs.
        // The clear at the top of the next attempt discards the recorded mismatch.
        const bool ok = control.SetDeviceTime(4);
        if (QDateTime::currentDateTime().toSecsSinceEpoch() != before.toSecsSinceEpoch())
            continue;
        EXPECT_TRUE(ok);
        EXPECT_EQ(error(), 0);
        verifyLink();
        return;
    }
    FAIL() << "the clock never held still for a second";
}

// 2011 and 2111 both reduce to year 11, so they give the same count. The 42 seconds are part of
// it: without them the result would be 356428140.
TEST_F(Clock, TerminalTimeOfTakesTheYearModuloAHundredAndKeepsSeconds)
{
    EXPECT_EQ(vordek::terminalTimeOf(QDateTime(QDate(2011, 4, 18), QTime(7, 49, 42))), 356428182u);
    EXPECT_EQ(vordek::terminalTimeOf(QDateTime(QDate(2111, 4, 18), QTime(7, 49, 42))), 356428182u);
}

// Success needs both a nonzero status and a nonzero value; either one at zero fails the call.
// Unlike GetDeviceInfo, a failure here leaves the caller's value alone, which the 9 carried
// through the first two exchanges shows.
TEST_F(Clock, DoorStatusValueZeroFailsDespiteAGoodStatus)
{
    int32_t value = 9;
    link.select(1).command(286).reply(1, 0);
    EXPECT_FALSE(control.GetDoorStatus(1, value));
    EXPECT_EQ(error(), 5);
    EXPECT_EQ(value, 9);
    verifyLink();

    link.clear();
    link.select(1).command(286).reply(0, 3);
    EXPECT_FALSE(control.GetDoorStatus(1, value));
    EXPECT_EQ(value, 9);
    verifyLink();

    link.clear();
    link.select(1).command(286).reply(1, 3);
    EXPECT_TRUE(control.GetDoorStatus(1, value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(error(), 0);
    verifyLink();
}

// Both operations follow the same exchange with different command codes: the reply comes first and
// the 32-byte block after it, the reverse of the clock read.
TEST_F(Clock, SerialNumberAndProductCodeAreCutAtTheFirstZeroInTheCodePage)
{
    std::vector<uint8_t> block(32, 'X');
    const char text[] = "SN-\xDE\xFD\xF0-01";           // windows-1254: Ş ı ğ
    // sizeof counts the closing zero, so 10 bytes are copied and 22 X's stay behind it. Those
    // would appear in the result if the text were not cut at the zero.
    std::copy(text, text + sizeof text, block.begin()); // its zero, then X up to 32
    struct Case {
        int32_t code;
        bool (VORDEK::*fn)(int32_t, QString &);
    };
    for (const Case &c : {Case{275, &VORDEK::GetSerialNumber}, Case{278, &VORDEK::GetProductCode}}) {
        SCOPED_TRACE(c.code);
        link.clear();
        link.select(1).command(c.code).reply(1).readData(block);
        QString out = QStringLiteral("önceki");
        EXPECT_TRUE((control.*c.fn)(1, out));
        EXPECT_EQ(out, QStringLiteral("SN-Şığ-01"));
        verifyLink();

        // Refused: the string keeps its content and the block is not read.
        link.clear();
        // With no block scripted after the refusal, reading one would fail verification. `out` is
        // set again because the successful call replaced it.
        link.select(1).command(c.code).reply(0);
        out = QStringLiteral("önceki");
        EXPECT_FALSE((control.*c.fn)(1, out));
        EXPECT_EQ(out, QStringLiteral("önceki"));
        verifyLink();
    }
    // No zero at all: all 32 bytes.
    link.clear();
    // The block length must bound the text by itself here, as there is no terminator to stop at.
    link.select(1).command(275).reply(1).readData(std::vector<uint8_t>(32, 'A'));
    QString out;
    EXPECT_TRUE(control.GetSerialNumber(1, out));
    EXPECT_EQ(out, QString(32, u'A'));
    verifyLink();
}

// The wire holds eight groups of four bytes: valid, hour, minute and one unused by the caller. The
// caller's 24 bytes are three runs of eight instead, so bell i (from 0) goes from wire[4i],
// [4i+1], [4i+2] to info[i], info[8+i], info[16+i]. Bell 8 has i = 7: wire[29] = 23 lands in
// info[15], and the 5 in wire[31] is dropped.
TEST_F(Clock, GetBellTimeSpreadsTheWireBytesAfterAGoodReply)
{
    std::vector<uint8_t> wire(32, 0xEE);
    wire[0] = 1, wire[1] = 7, wire[2] = 0x1E, wire[3] = 0;    // bell 1: valid, 07:30
    wire[28] = 0, wire[29] = 23, wire[30] = 59, wire[31] = 5; // bell 8: not valid, 23:59
    link.select(1).command(288).readData(wire).reply(1, 12);
    std::array<uint8_t, 24> info{};
    int32_t value = 0;
    ASSERT_TRUE(control.GetBellTime(1, value, info));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[8], 7);
    EXPECT_EQ(info[16], 30);
    EXPECT_EQ(info[7], 0);
    EXPECT_EQ(info[15], 23);
    EXPECT_EQ(info[23], 59);
    // Bells 2 to 7 hold the filler 0xEE, which is no sensible flag or time. It must come through
    // as it is: the bytes are rearranged, not checked.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(info[std::size_t(i)], 0xEE) << i;
    verifyLink();

    // Refused: the value is written, the caller's bytes are not.
    link.clear();
    // The value and the bytes part ways on a refusal, so a caller cannot take a changed value as a
    // sign that the bells were filled in.
    link.select(1).command(288).readData(wire).reply(0, 4);
    std::array<uint8_t, 24> untouched;
    untouched.fill(0x55);
    EXPECT_FALSE(control.GetBellTime(1, value, untouched));
    EXPECT_EQ(value, 4);
    EXPECT_EQ(untouched[0], 0x55);
    verifyLink();
}

// The reverse of the GetBellTime rearrangement. Each bell gets its own flag, hour and minute so a
// mixed-up index shows: bell 4 (i = 3) must go out as 1, 11, 15, 0. The value 10 travels as the
// first command parameter, not in the block.
TEST_F(Clock, SetBellTimeGathersTheCallersBytesWithAZeroFourthByte)
{
    std::array<uint8_t, 24> info{};
    for (std::size_t i = 0; i < 8; ++i) {
        info[i] = uint8_t(i % 2);
        info[8 + i] = uint8_t(8 + i);
        info[16 + i] = uint8_t(5 * i);
    }
    std::vector<uint8_t> wire;
    for (std::size_t i = 0; i < 8; ++i)
        wire.insert(wire.end(), {uint8_t(i % 2), uint8_t(8 + i), uint8_t(5 * i), 0});
    link.select(6).command(289, 10, 0).sendData(wire).reply(1);
    EXPECT_TRUE(control.SetBellTime(6, 10, info));
    EXPECT_EQ(error(), 0);
    verifyLink();

    link.clear();
    // A failed data send gives error 2, the same as a failed command, and no reply may be read
    // after it.
    link.select(6).command(289, 10, 0).sendData(wire, 0);
    EXPECT_FALSE(control.SetBellTime(6, 10, info));
    EXPECT_EQ(error(), 2);
    verifyLink();
}

// These blocks have no layout of their own on the caller's side, so the bytes must match in both
// directions. The pass-time read also differs in its reply, where the value pointer must be null
// because the operation has no value to return.
TEST_F(Clock, WeeklyAndPassTimeBlocksPassThroughUnchanged)
{
    const auto weekly = bytes(704, 3);
    std::vector<uint8_t> block(704);
    int32_t value = 0;
    link.select(1).command(293).readData(weekly).reply(1, 9);
    EXPECT_TRUE(control.GetBellTimeEx(1, value, block));
    EXPECT_EQ(block, weekly);
    EXPECT_EQ(value, 9);
    verifyLink();

    link.clear();
    link.select(1).command(294, 9, 0).sendData(weekly).reply(1);
    EXPECT_TRUE(control.SetBellTimeEx(1, 9, weekly));
    verifyLink();

    // A refused read has already filled the caller's block.
    const auto pass = bytes(32, 100);
    std::vector<uint8_t> passBlock(32);
    link.clear();
    link.select(1).command(295).readData(pass).replyWithoutValue(0);
    EXPECT_FALSE(control.GetPassTime(1, passBlock));
    EXPECT_EQ(error(), 5);
    EXPECT_EQ(passBlock, pass);
    verifyLink();

    link.clear();
    link.select(1).command(295).readData(pass).replyWithoutValue(1);
    EXPECT_TRUE(control.GetPassTime(1, passBlock));
    verifyLink();

    link.clear();
    link.select(1).command(296).sendData(pass).reply(1);
    EXPECT_TRUE(control.SetPassTime(1, pass));
    verifyLink();

    // A longer caller block: only its first bytes of the stated size move.
    std::vector<uint8_t> longer(40, 0xAB);
    link.clear();
    link.select(1).command(295).readData(pass).replyWithoutValue(1);
    EXPECT_TRUE(control.GetPassTime(1, longer));
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), longer.begin()));
    EXPECT_EQ(longer[32], 0xAB);
    verifyLink();
}

// Each block is one byte short of what its operation needs (24, 704 or 32), and one is empty. Such
// a size counts as a bad argument, error 4, for reads and writes alike, and the value stays at -1.
TEST_F(Clock, ABlockShorterThanItsSizeIsRefusedBeforeAnythingIsSent)
{
    std::vector<uint8_t> small(23);
    std::vector<uint8_t> weekly(703);
    std::vector<uint8_t> pass(31);
    int32_t value = -1;
    const std::function<bool()> calls[] = {
        [&] { return control.GetBellTime(1, value, small); },
        [&] { return control.SetBellTime(1, 1, small); },
        [&] { return control.GetBellTimeEx(1, value, weekly); },
        [&] { return control.SetBellTimeEx(1, 1, weekly); },
        [&] { return control.GetPassTime(1, pass); },
        [&] { return control.SetPassTime(1, pass); },
        [&] { return control.GetBellTime(1, value, {}); },
    };
    for (const auto &call : calls) {
        vordek::setLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(error(), 4);
    }
    EXPECT_EQ(value, -1);
    verifyLink();
}

// All four must clear the old error, so it is set to 5 before each call. The last three make no
// link call: the script is empty when they run, and GetModel returns true while leaving both
// out-values as they were.
TEST_F(Clock, PowerOnAndTheThreeThatDoNothing)
{
    link.powerOnAll();
    vordek::setLastError(5);
    EXPECT_TRUE(control.PowerOnAllDevice());
    EXPECT_EQ(error(), 0);
    verifyLink();

    link.clear();
    vordek::setLastError(5);
    control.ConvertPassword(1, 2, 3);
    EXPECT_EQ(error(), 0);
    vordek::setLastError(5);
    EXPECT_TRUE(control.IsAllow(1, 2));
    EXPECT_EQ(error(), 0);
    int32_t kind = 41, version = 42;
    vordek::setLastError(5);
    EXPECT_TRUE(control.GetModel(1, kind, version));
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(kind, 41);
    EXPECT_EQ(version, 42);
    verifyLink();
}

// Drives the same operations through the dispatch table, where byte blocks are packed four to an
// integer and results return through reference arguments. The exchanges are appended to one script
// and checked once at the end.
TEST(ClockDispatch, BlocksTravelAsIntegerArrays)
{
    VORDEK control;
    const auto table = vordek::makeDispatchTable(control);

    FakeLink link;
    // Six integers hold the 24 bytes: valid flags, hours, minutes.
    std::vector<uint8_t> wire(32);
    wire[0] = 1, wire[1] = 7, wire[2] = 30;
    link.select(1).command(288).readData(wire).reply(1, 5);
    Variant value;
    Variant info(automation::IntArray{0, std::vector<int32_t>(6, -1)});
    std::vector<Variant> get{Variant(int32_t(1)), Variant::ref(value), Variant::ref(info)};
    EXPECT_TRUE(table.invoke(41, MemberKind::Method, get).toBool());
    EXPECT_EQ(value, Variant(int32_t(5)));
    // Each integer takes four bytes, lowest first: integers 0 and 1 are the flags of bells 1 to 4
    // and 5 to 8, then two for hours and two for minutes. Bell 1 sits in the lowest byte of each
    // pair's first integer, hence 1, 7 and 30.
    EXPECT_EQ(info.toIntArray().data, (std::vector<int32_t>{1, 0, 7, 0, 30, 0}));

    // `info` still holds what the read produced, so sending the same wire bytes shows that packing
    // and unpacking undo each other.
    link.select(1).command(289, 5, 0).sendData(wire).reply(1);
    std::vector<Variant> set{Variant(int32_t(1)), Variant(int32_t(5)), Variant::ref(info)};
    EXPECT_TRUE(table.invoke(42, MemberKind::Method, set).toBool());

    // Five integers are 20 bytes: refused, nothing sent.
    Variant shortInfo(automation::IntArray{0, std::vector<int32_t>(5, 0)});
    std::vector<Variant> tooShort{Variant(int32_t(1)), Variant(int32_t(5)), Variant::ref(shortInfo)};
    EXPECT_FALSE(table.invoke(42, MemberKind::Method, tooShort).toBool());

    Variant serial("eski");
    std::vector<Variant> text{Variant(int32_t(1)), Variant::ref(serial)};
    std::vector<uint8_t> sn(32, 0);
    sn[0] = 'A', sn[1] = 'B';
    link.select(1).command(275).reply(1).readData(sn);
    EXPECT_TRUE(table.invoke(27, MemberKind::Method, text).toBool());
    EXPECT_EQ(serial, Variant("AB"));

    // A 16-bit integer and an empty variant, to show that arguments the operation does not write
    // keep their type as well as their content.
    Variant kind(int16_t(3));
    Variant version;
    std::vector<Variant> model{Variant(int32_t(1)), Variant::ref(kind), Variant::ref(version)};
    EXPECT_TRUE(table.invoke(48, MemberKind::Method, model).toBool());
    EXPECT_EQ(kind, Variant(int16_t(3)));
    EXPECT_TRUE(version.isEmpty());
    EXPECT_TRUE(link.verify()) << link.report();
}
