/*
 * Exercises the table through which late-bound hosts reach a VORDEK control by numeric identifier.
 * A call goes from a vector of Variants through conversion to the control method, then to the
 * scripted FakeLink, and results come back through Variant::ref slots, array elements or the
 * argument itself. The table works on the very control it was made from, so a property put through
 * it is visible on the control. Arguments that do not convert throw before the link is touched,
 * whereas a block that is too short returns false with error 4. Log reading takes two steps in
 * fixed order: a ReadAll call fills a store and the matching Get call walks it.
 */
#include "automation/error.h"
#include "fakelink.h"
#include "quorvil_codec/bytes.h"
#include "vordek/dispatch.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using automation::AutomationError;
using automation::MemberKind;
using automation::Variant;
using vordek::VORDEK;
using vordek::test::FakeLink;
using vordek::test::words;

TEST(Dispatch, EveryMemberHasItsFixedIdentifier)
{
    VORDEK control;
    const auto table = vordek::makeDispatchTable(control);
    // The count in args includes the terminal number and the out parameters: GetGeneralLogData has
    // 10, one terminal number and nine outs.
    struct Want {
        int32_t id;
        const char *name;
        int args;
    };
    // A host may keep the identifier instead of the name, so renumbering a member would make an
    // existing host call another one. Together with the properties 1, 2, 3 and 49 these rows fill
    // 1 to 59 without a gap, and AboutBox stands apart at -552. The loop looks up what is listed,
    // so a new member needs its own row to be covered.
    const Want methods[] = {
        {7, "ReadSuperLogData", 1},
        {8, "GetSuperLogData", 13},
        {9, "ReadGeneralLogData", 1},
        {10, "GetGeneralLogData", 10},
        {11, "ReadAllSLogData", 1},
        {12, "GetAllSLogData", 13},
        {13, "ReadAllGLogData", 1},
        {14, "GetAllGLogData", 10},
        {18, "EnableDevice", 2},
        {29, "GetLastError", 1},
        {33, "EmptyGeneralLogData", 1},
        {34, "EmptySuperLogData", 1},
        {43, "SetIPAddress", 3},
        {44, "OpenCommPort", 1},
        {45, "CloseCommPort", 0},
        {-552, "AboutBox", 0},
        // Enrollments and users.
        {4, "GetEnrollData", 7},
        {5, "SetEnrollData", 7},
        {6, "DeleteEnrollData", 4},
        {19, "EnableUser", 5},
        {24, "ModifyPrivilege", 5},
        {25, "ReadAllUserID", 1},
        {26, "GetAllUserID", 6},
        {30, "GetBackupNumber", 1},
        {32, "EmptyEnrollData", 1},
        {55, "BenumbAllManager", 1},
        // Names.
        {35, "GetUserName", 5},
        {36, "SetUserName", 5},
        {37, "GetCompanyName", 2},
        {38, "SetCompanyName", 3},
        // Clock, status, information and bells.
        {15, "GetDeviceStatus", 3},
        {16, "GetDeviceInfo", 3},
        {17, "SetDeviceInfo", 3},
        {20, "SetDeviceTime", 1},
        {21, "GetDeviceTime", 7},
        {22, "PowerOnAllDevice", 0},
        {23, "PowerOffDevice", 1},
        {27, "GetSerialNumber", 2},
        {28, "ClearKeeperData", 1},
        {31, "GetProductCode", 2},
        {39, "GetDoorStatus", 2},
        {40, "SetDoorStatus", 2},
        {41, "GetBellTime", 3},
        {42, "SetBellTime", 3},
        {46, "ConvertPassword", 3},
        {47, "IsAllow", 2},
        {48, "GetModel", 3},
        {56, "GetBellTimeEx", 3},
        {57, "SetBellTimeEx", 3},
        {58, "GetPassTime", 2},
        {59, "SetPassTime", 2},
        // The USB enrollment store and enroll-data files.
        {50, "UsbEnrollDataStart", 0},
        {51, "SetUsbEnrollData", 6},
        {52, "GetUsbEnrollData", 6},
        {53, "EnrollDataSaveTOFile", 1},
        {54, "EnrollDataReadFromFile", 1},
    };
    for (const auto &w : methods) {
        SCOPED_TRACE(w.name);
        const auto *m = table.find(w.id, MemberKind::Method);
        // A fatal assertion, because the pointer is dereferenced right after it.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, w.name);
        EXPECT_EQ(m->argCount, w.args);
    }
    // Reading and writing share one identifier and differ in the member kind, so both lookups are
    // needed. The args value of these rows is not compared.
    const Want properties[] = {{1, "CommPort", 1}, {2, "ReadMark", 1}, {3, "Baudrate", 1}, {49, "IsUSB", 1}};
    for (const auto &w : properties) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(table.find(w.id, MemberKind::PropertyGet), nullptr);
        ASSERT_NE(table.find(w.id, MemberKind::PropertyPut), nullptr);
        EXPECT_EQ(table.find(w.id, MemberKind::PropertyPut)->name, w.name);
    }
}

TEST(Dispatch, PropertiesGoThroughTheirEffects)
{
    VORDEK control;
    const auto table = vordek::makeDispatchTable(control);
    table.put(1, Variant(int32_t(5)));
    table.put(3, Variant("19200")); // converts as a late-bound call would
    EXPECT_EQ(table.get(1).toInt32(), 5);
    EXPECT_EQ(table.get(3).toInt32(), 19200);
    EXPECT_EQ(control.linkKind(), vordek::kLinkSerial);
    // Shows the effect and the value separately: writing false moves the link to USB, yet the
    // property then reads back false.
    table.put(49, Variant(false));
    EXPECT_EQ(control.linkKind(), vordek::kLinkUsb);
    EXPECT_FALSE(table.get(49).toBool());
    table.put(2, Variant(true));
    EXPECT_TRUE(table.get(2).toBool());
    // The text cannot become a number, so the put throws before the setter runs and the port
    // stored earlier, 5, survives.
    EXPECT_THROW(table.put(1, Variant("COM1")), AutomationError);
    EXPECT_EQ(control.CommPort(), 5);
}

TEST(Dispatch, MethodsRunByIdentifierAndWriteOutParameters)
{
    VORDEK control;
    const auto table = vordek::makeDispatchTable(control);
    FakeLink link;

    std::vector<Variant> ip{Variant("10.1.2.3"), Variant(int32_t(5005)), Variant(int32_t(9))};
    // Nothing is scripted yet, so this call may only store the address. The open that follows
    // shows that the three values reached the control.
    EXPECT_TRUE(table.invoke(43, MemberKind::Method, ip).toBool());
    link.select(1).close().openNetwork(0x0A010203u, 5005, 9);
    std::vector<Variant> one{Variant(int32_t(1))};
    EXPECT_TRUE(table.invoke(44, MemberKind::Method, one).toBool());

    // The log arrives as a command, two replies, the record block and a closing reply. The first
    // word counts seconds from the start of 2000: 5097600 is 59 days of 86400 seconds, which lands
    // on 29 February 2000 at 00:00. The second word, 195 * 16 + 1, carries 195 above its low four
    // bits.
    link.select(1).command(263).reply(1, 1).reply(1, 1).readDataEx(words({5097600, 195 * 16 + 1})).reply(1);
    EXPECT_TRUE(table.invoke(13, MemberKind::Method, one).toBool());

    // The walk selects the terminal but sends no command; the record comes from what the previous
    // call stored.
    link.select(1);
    Variant outs[9];
    // The terminal number goes by value and the nine outs as references to slots that start empty,
    // so each slot must receive both type and value.
    std::vector<Variant> get{Variant(int32_t(1))};
    for (auto &s : outs)
        get.push_back(Variant::ref(s));
    EXPECT_TRUE(table.invoke(14, MemberKind::Method, get).toBool());
    const int32_t want[9] = {1, 195, 1, 1, 2000, 2, 29, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(outs[i], Variant(want[i])) << i;

    Variant code;
    std::vector<Variant> err{Variant::ref(code)};
    EXPECT_TRUE(table.invoke(29, MemberKind::Method, err).toBool());
    EXPECT_EQ(code, Variant(int32_t(0)));

    // The record takes three words here. The second holds 2 above its low four bits, and the third
    // holds 3 there and 4 in the low bits; they come back in slots 1, 3 and 5.
    link.select(1).command(261).reply(1, 1).reply(1, 1).readDataEx(words({0, 2u << 4, 3u << 4 | 4})).reply(1);
    EXPECT_TRUE(table.invoke(11, MemberKind::Method, one).toBool());
    link.select(1);
    Variant superSlots[12];
    // A 16-bit 7 is planted because the other outs are written as 32-bit integers. Even a write of
    // the same number would change the type and be noticed.
    superSlots[6] = Variant(int16_t(7));
    std::vector<Variant> sget{Variant(int32_t(1))};
    for (auto &s : superSlots)
        sget.push_back(Variant::ref(s));
    EXPECT_TRUE(table.invoke(12, MemberKind::Method, sget).toBool());
    EXPECT_EQ(superSlots[1], Variant(int32_t(2)));
    EXPECT_EQ(superSlots[3], Variant(int32_t(3)));
    EXPECT_EQ(superSlots[5], Variant(int32_t(4)));
    EXPECT_EQ(superSlots[6], Variant(int16_t(7))); // dwBackupNumber never written, not even its type

    link.close();
    std::vector<Variant> none;
    // CloseCommPort returns nothing, which a late-bound caller sees as an empty Variant rather
    // than false.
    EXPECT_TRUE(table.invoke(45, MemberKind::Method, none).isEmpty());
    EXPECT_TRUE(link.verify()) << link.report();
}

TEST(Dispatch, ArgumentsThatDoNotConvertThrowBeforeAnythingIsSent)
{
    VORDEK control;
    const auto table = vordek::makeDispatchTable(control);
    FakeLink link;
    std::vector<Variant> bad{Variant("eins")};
    EXPECT_THROW(table.invoke(13, MemberKind::Method, bad), AutomationError);
    // The first argument is valid and the array in second place is not, so conversion has to
    // finish for the whole list before the call starts.
    std::vector<Variant> badFlag{Variant(int32_t(1)), Variant(automation::IntArray{})};
    EXPECT_THROW(table.invoke(18, MemberKind::Method, badFlag), AutomationError);
    std::vector<Variant> badPort{Variant("1.2.3.4"), Variant("x"), Variant(int32_t(0))};
    EXPECT_THROW(table.invoke(43, MemberKind::Method, badPort), AutomationError);
    // EnableDevice takes two arguments. One too few is treated like a failed conversion and is not
    // filled with a default.
    std::vector<Variant> tooFew{Variant(int32_t(1))};
    EXPECT_THROW(table.invoke(18, MemberKind::Method, tooFew), AutomationError);
    EXPECT_TRUE(link.verify()) << link.report();
}

// Late-bound hosts pass a block as its first element. Each call reaches from there to the
// array's end: the elements before it and past the block stay as they were, and a block
// with too little room behind its first element is refused before anything is sent.
TEST(Dispatch, BellAndPassTimeBlocksCrossAsTheirFirstElement)
{
    VORDEK control;
    const auto table = vordek::makeDispatchTable(control);
    // Consecutive bytes differ by one, so shifted or swapped content is noticed. The value wraps
    // after 255, so the pattern repeats each 256 bytes.
    const auto block = [](std::size_t size, uint8_t first) {
        std::vector<uint8_t> b(size);
        for (std::size_t i = 0; i < size; ++i)
            b[i] = uint8_t(first + i);
        return b;
    };
    const auto asWords = [](const std::vector<uint8_t> &b) {
        std::vector<int32_t> w(b.size() / 4);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = int32_t(quorvil::codec::getU32(b.data() + 4 * i));
        return w;
    };
    const auto weekly = block(704, 1);
    const auto pass = block(32, 50);
    struct Case {
        const char *name;
        automation::DispId id;
        std::size_t words; // the block's size in elements
        std::function<void(FakeLink &)> script;
        std::vector<uint8_t> written; // what a read leaves in the block (empty: a write)
        std::vector<uint8_t> sent;    // what a write takes from it
    };
    // Block sizes in elements are bytes divided by four: 704 / 4 = 176 for the weekly bells and 32
    // / 4 = 8 for the pass times. A write sends its block between the command and the reply.
    // GetPassTime expects a reply without a value, unlike the bell read.
    const Case cases[] = {
        {"GetBellTimeEx",
         56,
         176,
         [&](FakeLink &l) { l.select(1).command(293).readData(weekly).reply(1, 3); },
         weekly,
         {}},
        {"SetBellTimeEx",
         57,
         176,
         [&](FakeLink &l) { l.select(1).command(294, 3, 0).sendData(weekly).reply(1); },
         {},
         weekly},
        {"GetPassTime",
         58,
         8,
         [&](FakeLink &l) { l.select(1).command(295).readData(pass).replyWithoutValue(1); },
         pass,
         {}},
        {"SetPassTime", 59, 8, [&](FakeLink &l) { l.select(1).command(296).sendData(pass).reply(1); }, {}, pass},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool read = !c.written.empty();
        // For a read the block starts as zeros, so matching content afterwards must have come from
        // the link.
        const std::vector<int32_t> content = read ? std::vector<int32_t>(c.words, 0) : asWords(c.sent);
        // -7 and -9 fence the block on both sides. Passing element 1 makes the block start behind
        // the first fence, and either fence changing means the call wrote outside it.
        automation::IntArray caller{0, {-7}};
        caller.data.insert(caller.data.end(), content.begin(), content.end());
        caller.data.push_back(-9);

        FakeLink link;
        c.script(link);
        // The weekly calls take a value between the terminal and the block.
        std::vector<Variant> args =
            c.id == 56 || c.id == 57
                ? std::vector<Variant>{Variant(int32_t(1)), Variant(int32_t(3)), Variant::element(caller, 1)}
                : std::vector<Variant>{Variant(int32_t(1)), Variant::element(caller, 1)};
        EXPECT_EQ(table.invoke(c.id, MemberKind::Method, args), Variant(true));
        EXPECT_TRUE(link.verify()) << link.report();
        EXPECT_EQ(caller.data.front(), -7);
        EXPECT_EQ(caller.data.back(), -9);
        if (read) {
            const std::vector<int32_t> want = asWords(c.written);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), caller.data.begin() + 1));
        }

        // One element short of the block behind the first: BadArgument, nothing sent.
        FakeLink none;
        // The array holds the block plus two fences. Counted from element 3 that leaves one
        // element too few: 178 - 3 = 175 of the 176 needed, or 10 - 3 = 7 of 8.
        args.back() = Variant::element(caller, 3);
        EXPECT_EQ(table.invoke(c.id, MemberKind::Method, args), Variant(false));
        EXPECT_TRUE(none.verify()) << none.report();
        int32_t code = 0;
        control.GetLastError(code);
        EXPECT_EQ(code, 4);
    }

    // The eight bells: 24 bytes, six elements from the first.
    automation::IntArray bells{0, {-7, 0, 0, 0, 0, 0, 0, -9}};
    std::vector<uint8_t> wire(32, 0);
    // On the wire the first bell keeps its three values side by side in bytes 0 to 2. The caller's
    // block groups them by kind, eight bytes each, so they belong at bytes 0, 8 and 16, the low
    // bytes of elements 0, 2 and 4 of the block.
    wire[0] = 1, wire[1] = 7, wire[2] = 30;
    FakeLink link;
    link.select(1).command(288).readData(wire).reply(1, 12);
    std::vector<Variant> getBells{Variant(int32_t(1)), Variant(int32_t(0)), Variant::element(bells, 1)};
    EXPECT_EQ(table.invoke(41, MemberKind::Method, getBells), Variant(true));
    EXPECT_TRUE(link.verify()) << link.report();
    // This argument was passed as a plain value, not a reference, so the out value replaces the
    // Variant in the argument vector itself.
    EXPECT_EQ(getBells[1], Variant(int32_t(12)));
    EXPECT_EQ(bells.data[1], 1);  // caller byte 0: bell 1 rings
    EXPECT_EQ(bells.data[3], 7);  // byte 8: its hour
    EXPECT_EQ(bells.data[5], 30); // byte 16: its minute
    EXPECT_EQ(bells.data.front(), -7);
    EXPECT_EQ(bells.data.back(), -9);

    link.clear();
    link.select(1).command(289, 12, 0).sendData(wire).reply(1);
    // The array still holds what the read left in it. Sending it back must rebuild the same 32
    // wire bytes, which checks the regrouping in the other direction.
    std::vector<Variant> setBells{Variant(int32_t(1)), Variant(int32_t(12)), Variant::element(bells, 1)};
    EXPECT_EQ(table.invoke(42, MemberKind::Method, setBells), Variant(true));
    EXPECT_TRUE(link.verify()) << link.report();

    // Still no block at all: the caller's mistake, an automation error.
    std::vector<Variant> noBlock{Variant(int32_t(1)), Variant(int32_t(1)), Variant(int32_t(5))};
    EXPECT_THROW(table.invoke(42, MemberKind::Method, noBlock), AutomationError);
}
