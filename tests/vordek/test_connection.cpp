/*
 * Drives a VORDEK control, and vordek::Exchange beneath it, against a FakeLink that holds a script
 * of expected link calls and the results they hand back. The usual path is to script the calls,
 * run the method, then compare its result, the last error and link.verify(). The fake is not
 * passed to the control, so it has to exist before the call under test. The last error is shared
 * as well: vordek::setLastError plants it and a freshly built control reads it, so tests that show
 * it being cleared or kept set it first.
 */
#include "fakelink.h"
#include "vordek/codepage.h"
#include "vordek/exchange.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <functional>

using vordek::VORDEK;
using vordek::test::FakeLink;

namespace {

// 0x7777 is planted so that a GetLastError which left its argument unwritten would show up instead
// of passing as 0. A new control will do, because the code is not kept per control.
int32_t lastError()
{
    int32_t code = 0x7777;
    VORDEK().GetLastError(code);
    return code;
}

} // namespace

TEST(LinkKind, FollowsTheLastPropertyWriteOrAddress)
{
    struct Case {
        const char *name;
        std::function<void(VORDEK &)> configure;
        std::function<void(FakeLink &)> open;
    };
    const Case cases[] = {
        {"CommPort selects serial",
         [](VORDEK &c) {
             // The rate is written before the address switches the kind to network. The later
             // CommPort write must bring serial back with 9600 still stored, so switching kinds
             // loses no settings.
             c.setBaudrate(9600);
             c.SetIPAddress("10.0.0.1", 5005, 0);
             c.setCommPort(4);
         },
         [](FakeLink &l) { l.openSerial(4, 9600); }},
        {"Baudrate after SetIPAddress selects serial with the current port",
         [](VORDEK &c) {
             c.setCommPort(2);
             c.SetIPAddress("10.0.0.1", 5005, 0);
             c.setBaudrate(38400);
         },
         [](FakeLink &l) { l.openSerial(2, 38400); }},
        {"SetIPAddress after Baudrate selects network again",
         [](VORDEK &c) {
             c.setBaudrate(38400);
             c.SetIPAddress("10.0.0.1", 5005, 77);
         },
         [](FakeLink &l) { l.openNetwork(0x0A000001u, 5005, 77); }},
        {"IsUSB written true selects USB",
         [](VORDEK &c) {
             c.SetIPAddress("10.0.0.1", 5005, 0);
             c.setIsUSB(true);
         },
         [](FakeLink &l) { l.openUsb(); }},
        {"IsUSB written false still selects USB",
         [](VORDEK &c) {
             c.setCommPort(3);
             c.setIsUSB(false);
         },
         [](FakeLink &l) { l.openUsb(); }},
        {"CommPort after IsUSB selects serial",
         [](VORDEK &c) {
             c.setBaudrate(115200);
             c.setIsUSB(true);
             c.setCommPort(7);
         },
         [](FakeLink &l) { l.openSerial(7, 115200); }},
        {"only the low 16 bits of the port reach the link", [](VORDEK &c) { c.SetIPAddress("1.2.3.4", 0x12345, -9); },
         [](FakeLink &l) { l.openNetwork(0x01020304u, 0x2345, -9); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VORDEK control;
        c.configure(control);
        FakeLink link;
        // Opening closes first, so select and close are scripted ahead of the open call that the
        // case adds. The script is ordered, and swapping these lines would describe a different
        // sequence.
        link.select(9).close();
        c.open(link);
        EXPECT_TRUE(control.OpenCommPort(9));
        EXPECT_TRUE(link.verify()) << link.report();
        EXPECT_EQ(lastError(), 0);
    }
}

TEST(LinkKind, ReadMarkChangesNoLinkAndEveryWriteMarksModified)
{
    VORDEK control;
    control.SetIPAddress("1.1.1.1", 1, 0);
    // Storing an address is not a property write: it changes the link kind but leaves the modified
    // flag alone.
    EXPECT_FALSE(control.isModified());
    control.setReadMark(true);
    EXPECT_TRUE(control.isModified());
    EXPECT_TRUE(control.ReadMark());
    EXPECT_EQ(control.linkKind(), vordek::kLinkNetwork);
    // The flag is cleared so that the next write has to set it by itself. That write passes false
    // and still both marks the control modified and selects USB.
    control.setModified(false);
    control.setIsUSB(false);
    EXPECT_TRUE(control.isModified());
    EXPECT_FALSE(control.IsUSB());
    EXPECT_EQ(control.linkKind(), vordek::kLinkUsb);
}

TEST(ParseIPAddress, DigitRunsShiftedIntoTheirBytes)
{
    struct Case {
        const char *text;
        uint32_t want;
    };
    const Case cases[] = {
        {"192.168.1.201", (192u << 24) + (168u << 16) + (1u << 8) + 201u},
        {"192.168.1", (192u << 24) + (168u << 16)},
        {"1.2.3.4.5", 0x01020304u},
        {"10.256.0.1", (11u << 24) + 1u},
        {"256.0.0.1", 1u},
        {"", 0u},
        {"...", 0u},
        {"1..3.4", 0x01000304u},
        {"1,2;3x4", 0x01020304u}, // any one character separates
        {"1..2.7", 0x01000207u},
        {"12a.3.4", (12u << 24) + (3u << 8) + 4u}, // "a" steps over, "." is an empty run
        {"1..2", 0x01000000u},                     // a part that ends the text early is left out
        {"192", 0u},
        {"1.2.3.", 0x01020300u},
        {"4294967296.0.0.9", 9u}, // over-long runs wrap instead of overflowing
        {"1.2.3.400", 0x01020300u + 400u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vordek::ParseIPAddress(QString::fromUtf8(c.text)), c.want);
    }
}

TEST(ParseIPAddress, ConvertsThroughTheProcessCodePageFirst)
{
    // The cases below hold for this code page alone, so a different process setting is reported
    // here first rather than as puzzling address mismatches.
    EXPECT_EQ(vordek::processCodePage(), QByteArray("windows-1254"));
    // One Turkish letter is one byte in the code page, so it is one separator.
    EXPECT_EQ(vordek::ParseIPAddress(QString::fromUtf8("10ş20ğ30ı40")), 0x0A141E28u);
    // A character the code page lacks still takes exactly one byte.
    EXPECT_EQ(vordek::ParseIPAddress(QString::fromUtf8("1√2.3.4")), 0x01020304u);
    // So does one the encoder would drop silently (zero-width space), and one outside the BMP.
    EXPECT_EQ(vordek::ParseIPAddress(QString::fromUtf8("1\u200B2.3")), 0x01020000u);
    // This character is two UTF-16 units in a QString. If each unit became a byte, the second
    // would be an empty run and the result would be 0x01000203.
    EXPECT_EQ(vordek::ParseIPAddress(QString::fromUtf8("1\U0001F6002.3.4")), 0x01020304u);
}

TEST(SetIPAddress, StoresTheAddressSendsNothingAndClearsTheError)
{
    FakeLink link; // nothing scripted: any call is a difference
    // A stale code is planted, so the 0 read at the end proves that SetIPAddress cleared it.
    vordek::setLastError(5);
    VORDEK control;
    EXPECT_TRUE(control.SetIPAddress("192.168.0.10", 5005, 1234));
    EXPECT_EQ(control.ipAddressNumber(), 0xC0A8000Au);
    EXPECT_EQ(control.portNumber(), 5005);
    EXPECT_EQ(control.passWordNumber(), 1234);
    EXPECT_EQ(control.linkKind(), vordek::kLinkNetwork);
    EXPECT_EQ(lastError(), 0);
    EXPECT_TRUE(link.verify()) << link.report();
}

TEST(OpenCommPort, ClosesFirstOpensWithoutAFrameAndReportsTheOpen)
{
    struct Case {
        int32_t result;
        bool ok;
        int32_t error;
    };
    // The open result counts as success when it is not zero, so 7 and -1 pass just like 1. A
    // result of 0 gives false and error 5.
    const Case cases[] = {{1, true, 0}, {7, true, 0}, {-1, true, 0}, {0, false, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        VORDEK control;
        control.SetIPAddress("127.0.0.1", 4370, 0);
        FakeLink link;
        link.select(1).close().openNetwork(0x7F000001u, 4370, 0, c.result);
        // With 3 left over from before, success must reset the code to 0 and failure must replace
        // it with 5; neither may leave it standing.
        vordek::setLastError(3);
        EXPECT_EQ(control.OpenCommPort(1), c.ok);
        EXPECT_EQ(lastError(), c.error);
        EXPECT_TRUE(link.verify()) << link.report();
    }
}

TEST(CloseCommPort, ClearsTheErrorThenCloses)
{
    VORDEK control;
    FakeLink link;
    // No select is scripted, as CloseCommPort takes no terminal number.
    link.close();
    vordek::setLastError(3);
    control.CloseCommPort();
    EXPECT_EQ(lastError(), 0);
    EXPECT_TRUE(link.verify()) << link.report();
}

TEST(GetLastError, ReadingNeverClears)
{
    // Two reads in a row must agree. A read that reset the code would return -5 and then 0.
    vordek::setLastError(-5);
    VORDEK control;
    int32_t a = 0, b = 0;
    EXPECT_TRUE(control.GetLastError(a));
    EXPECT_TRUE(control.GetLastError(b));
    EXPECT_EQ(a, -5);
    EXPECT_EQ(b, -5);
}

TEST(EnableDevice, SendsDisableOrEnableAndTakesAnyReceivedReply)
{
    struct Case {
        int32_t machine;
        int32_t flag;
        int32_t code;
        uint16_t status;
    };
    // Flag 0 sends 267 and a flag other than 0 sends 268, so -1 and 5 enable just as 1 does. The
    // flag itself is not transmitted: both command parameters stay 0.
    const Case cases[] = {
        {1, 0, 267, 1},   {1, 1, 268, 1}, {1, -1, 268, 1},
        {2, 5, 268, 1},   {1, 0, 267, 0}, // a refused reply is still a success
        {0, 1, 268, 1},                   // the terminal number is not range checked
        {256, 0, 267, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << " " << c.flag << " " << c.status);
        VORDEK control;
        FakeLink link;
        link.select(c.machine).command(c.code, 0, 0).reply(c.status);
        EXPECT_TRUE(control.EnableDevice(c.machine, c.flag));
        EXPECT_EQ(lastError(), 0);
        EXPECT_TRUE(link.verify()) << link.report();
    }
}

TEST(Exchange, SendFailureIsTwoReceiveFailureIsThreeNothingRetried)
{
    {
        VORDEK control;
        FakeLink link;
        // The fourth command argument is the result of the send. With 0 no reply is scripted, so
        // waiting for one or sending again would differ from the script.
        link.select(1).command(268, 0, 0, 0);
        EXPECT_FALSE(control.EnableDevice(1, 1));
        EXPECT_EQ(lastError(), 2);
        EXPECT_TRUE(link.verify()) << link.report();
    }
    {
        VORDEK control;
        FakeLink link;
        // The third reply argument is the result of the receive. It outranks the status: status 1
        // arrives here, yet the call fails with 3.
        link.select(1).command(268).reply(1, 0, 0);
        EXPECT_FALSE(control.EnableDevice(1, 1));
        EXPECT_EQ(lastError(), 3);
        EXPECT_TRUE(link.verify()) << link.report();
    }
}

TEST(Exchange, StepsForLaterOperations)
{
    // Range check: 4 and nothing selected.
    {
        FakeLink link;
        EXPECT_FALSE(vordek::checkMachineNumber(0));
        EXPECT_EQ(lastError(), 4);
        EXPECT_FALSE(vordek::checkMachineNumber(256));
        // 1 and 255 are both accepted, which pins the range as inclusive at each end.
        EXPECT_TRUE(vordek::checkMachineNumber(1));
        EXPECT_TRUE(vordek::checkMachineNumber(255));
        EXPECT_TRUE(link.verify()) << link.report();
    }
    // Data blocks both ways, a reply with no value pointer, and the failure codes.
    const std::vector<uint8_t> out = {1, 2, 3, 4};
    {
        FakeLink link;
        link.select(3)
            .command(300, 1, 2)
            .sendData(out)
            .sendDataEx(out)
            .readData({9, 9})
            .readDataEx({8})
            .replyWithoutValue(1);
        // Building the Exchange selects the terminal, so the select above must be scripted before
        // this line.
        vordek::Exchange x(3);
        uint8_t in[2] = {};
        uint16_t status = 0;
        // The steps are joined by &&, so the first failure stops the rest and leaves scripted
        // calls unused, which verify() then reports as well.
        EXPECT_TRUE(x.command(300, 1, 2) && x.sendData(out.data(), 4) && x.sendDataEx(out.data(), 4)
                    && x.readData(in, 2) && x.readDataEx(in, 1) && x.replyWithoutValue(status));
        // Both reads fill the same buffer from its start: readData leaves 9, 9 and the one-byte
        // readDataEx replaces the first with 8.
        EXPECT_EQ(in[0], 8);
        EXPECT_EQ(in[1], 9);
        // Steps that succeed do not clear the code. It stays at 5 until succeed() is called, so an
        // operation that returns early without it keeps reporting an error.
        EXPECT_EQ(lastError(), 5);
        EXPECT_TRUE(x.succeed());
        EXPECT_EQ(lastError(), 0);
        EXPECT_TRUE(link.verify()) << link.report();
    }
    struct Fail {
        const char *name;
        std::function<void(FakeLink &)> script;
        std::function<bool(vordek::Exchange &)> step;
        int32_t error;
    };
    // Failed sends give 2 and failed reads give 3, whatever code the Exchange was built with. Just
    // the refused reply reports that code, here -5.
    const Fail fails[] = {
        {"SendData", [&](FakeLink &l) { l.sendData(out, 0); },
         [&](vordek::Exchange &x) { return x.sendData(out.data(), 4); }, 2},
        {"SendDataEx", [&](FakeLink &l) { l.sendDataEx(out, 0); },
         [&](vordek::Exchange &x) { return x.sendDataEx(out.data(), 4); }, 2},
        {"ReadData", [](FakeLink &l) { l.readDataFails(4); },
         [](vordek::Exchange &x) {
             uint8_t b[4];
             return x.readData(b, 4);
         },
         3},
        {"ReadDataEx", [](FakeLink &l) { l.readDataExFails(4); },
         [](vordek::Exchange &x) {
             uint8_t b[4];
             return x.readDataEx(b, 4);
         },
         3},
        {"refused reply", [](FakeLink &l) { l.reply(0); }, [](vordek::Exchange &x) { return x.replyOk(); }, -5},
    };
    for (const auto &f : fails) {
        SCOPED_TRACE(f.name);
        FakeLink link;
        link.select(1);
        f.script(link);
        vordek::Exchange x(1, -5);
        EXPECT_FALSE(f.step(x));
        EXPECT_EQ(lastError(), f.error);
        EXPECT_TRUE(link.verify()) << link.report();
    }
}
