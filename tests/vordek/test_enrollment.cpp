// The enrollment family over the scripted link: exact call sequences, checks, both
// template formats, the forms dwEnrollData takes and the user list.
#include "automation/error.h"
#include "fakelink.h"
#include "quorvil_codec/bytes.h"
#include "vordek/dispatch.h"
#include "vordek/enrollment.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <functional>

using automation::AutomationError;
using automation::IntArray;
using automation::MemberKind;
using automation::Variant;
using vordek::VORDEK;
using vordek::test::FakeLink;
using vordek::test::words;

namespace {

// 1420 bytes, which is 355 integers of four bytes. The short format uses the first 512 of them.
constexpr std::size_t kSize = vordek::kEnrollDataSize;

// A terminal-form template whose every byte differs from the next one's.
vordek::EnrollBytes fullTemplate(uint8_t seed)
{
    vordek::EnrollBytes t{};
    // Neighbouring bytes differ by 7 modulo 256, so a template shifted by a byte no longer
    // matches.
    for (std::size_t i = 0; i < kSize; ++i)
        t[i] = uint8_t(seed + i * 7 + 1);
    t[52] = 0; // never the short mark by chance
    return t;
}

vordek::EnrollBytes shortTemplate(uint8_t seed)
{
    // Starts from the full pattern so that the first 512 bytes stay distinctive. The mark at
    // offset 52 goes in afterwards, because fullTemplate clears that byte. The rest is zeroed,
    // since a short template carries nothing from byte 512 on.
    vordek::EnrollBytes t = fullTemplate(seed);
    quorvil::codec::putU32(t.data() + 52, vordek::kShortTemplateMark);
    std::fill(t.begin() + 512, t.end(), uint8_t(0));
    return t;
}

std::vector<uint8_t> bytes(const vordek::EnrollBytes &t, std::size_t n = kSize)
{
    // The length lets a test take just the 512 bytes that travel for a short template.
    return std::vector<uint8_t>(t.begin(), t.begin() + std::ptrdiff_t(n));
}

// The caller form of a terminal form, as the 355 integers a host sees.
std::vector<int32_t> callerWords(vordek::EnrollBytes t)
{
    // The template is taken by value, so scrambling it here leaves the test's terminal form intact
    // for comparison. The same function serves both directions because it undoes itself.
    vordek::scrambleEnrollData(t);
    std::vector<int32_t> out(vordek::kEnrollDataWords);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = int32_t(quorvil::codec::getU32(t.data() + 4 * i));
    return out;
}

Variant callerArray(const vordek::EnrollBytes &terminalForm, std::size_t extra = 1)
{
    // The spare element at the end must be ignored: a write still sends 1420 bytes from an array
    // of 356 integers.
    std::vector<int32_t> w = callerWords(terminalForm);
    w.resize(w.size() + extra, 0); // the application passes 356
    return Variant(IntArray{0, w});
}

std::vector<uint8_t> userRecord(uint32_t enroll, uint8_t backup, uint8_t privilege, uint8_t enabled)
{
    // A record has eight bytes: the enrollment number in the first four, a byte left at zero, then
    // backup number, privilege and enabled flag.
    std::vector<uint8_t> r = words({enroll, 0});
    r[5] = backup;
    r[6] = privilege;
    r[7] = enabled;
    return r;
}

std::vector<uint8_t> userRecords(uint32_t first, int n)
{
    std::vector<uint8_t> out;
    // The fields depend on the record's position in the whole list, not in its chunk, so
    // separately built chunks join into one consistent list. With first = 501 the loop starts at i
    // = 500: enrollment 501, backup 500 % 12 = 8, privilege 0, disabled.
    for (uint32_t i = first - 1; i < first - 1 + uint32_t(n); ++i) {
        auto r = userRecord(i + 1, uint8_t(i % 12), uint8_t(i % 4), uint8_t(i % 2));
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Gives each test a control and a scripted link that starts empty. The user list and the last
// error lie outside the fixture, in shared state, so a test that needs certain contents has to set
// them up itself.
class Enrollment : public testing::Test {
protected:
    int32_t error()
    {
        int32_t code = 0x7777;
        control.GetLastError(code);
        return code;
    }
    void verifyLink() { EXPECT_TRUE(link.verify()) << link.report(); }

    struct User {
        // -1 marks a field as not written, which lets a test show that a failed walk step left the
        // caller's variables alone.
        int32_t enroll = -1, eMachine = -1, backup = -1, privilege = -1, enable = -1;
    };
    bool getUser(int32_t m, User &u)
    {
        return control.GetAllUserID(m, u.enroll, u.eMachine, u.backup, u.privilege, u.enable);
    }
    // A user list of `n` records from terminal `m`.
    void fillUsers(int32_t m, int n)
    {
        // This second fake takes the calls while it exists, so the fixture's own script is not
        // consumed. It goes out of scope on return, after which calls must reach the fixture's
        // link again. The ASSERT lines below leave this helper alone when they fail; the calling
        // test carries on.
        FakeLink l;
        l.select(m).command(274).reply(1, n).command(274, 1, 500).reply(1, n).readDataEx(userRecords(1, n));
        ASSERT_TRUE(control.ReadAllUserID(m));
        ASSERT_TRUE(l.verify()) << l.report();
    }

    VORDEK control;
    FakeLink link;
};

} // namespace

TEST(Scrambler, IsItsOwnInverseAndMixesTheIndexWithTheKey)
{
    // Starting from zeros exposes the mask itself: after one pass each byte is its index modulo
    // 256 combined by exclusive or with the key.
    vordek::EnrollBytes b{};
    vordek::scrambleEnrollData(b);
    EXPECT_EQ(b[0], vordek::kEnrollScrambleKey);
    EXPECT_EQ(b[1], 1 ^ vordek::kEnrollScrambleKey);
    EXPECT_EQ(b[257], 1 ^ vordek::kEnrollScrambleKey); // the index counts modulo 256
    EXPECT_EQ(b[1419], (1419 % 256) ^ vordek::kEnrollScrambleKey);
    vordek::scrambleEnrollData(b);
    EXPECT_EQ(b, vordek::EnrollBytes{});
    // The backup number sits in the top four bits and the enrollment number below it. 13 shifted
    // by 28 gives 0xD0000000, and the largest enrollment number, 99999999, fits into the remaining
    // 28 bits.
    EXPECT_EQ(vordek::enrollmentKey(13, 99999999), int32_t(0xD0000000u | 99999999u));
}

TEST_F(Enrollment, ArgumentsOutOfRangeSendNothing)
{
    // A complete, valid array, so the refusals below come from the one argument that each case
    // gets wrong.
    Variant data = callerArray(fullTemplate(1));
    int32_t privilege = 0, password = 0;
    struct Case {
        const char *name;
        std::function<bool()> call;
    };
    // The cases stand just outside the accepted ranges: terminal 1 to 255, enrollment 1 to
    // 99999999, backup 0 to 13 and privilege 0 to 3. SetEnrollData first takes 20 off a higher
    // backup number, so 34 becomes 14 and is refused, while 19 is not reduced and is refused as it
    // stands.
    const Case cases[] = {
        {"Get machine 0", [&] { return control.GetEnrollData(0, 1, 0, 0, privilege, data, password); }},
        {"Get machine 256", [&] { return control.GetEnrollData(256, 1, 0, 0, privilege, data, password); }},
        {"Get enroll 0", [&] { return control.GetEnrollData(1, 0, 0, 0, privilege, data, password); }},
        {"Get enroll 100000000", [&] { return control.GetEnrollData(1, 100000000, 0, 0, privilege, data, password); }},
        {"Get backup -1", [&] { return control.GetEnrollData(1, 1, 0, -1, privilege, data, password); }},
        {"Get backup 14", [&] { return control.GetEnrollData(1, 1, 0, 14, privilege, data, password); }},
        {"Set privilege 4", [&] { return control.SetEnrollData(1, 1, 0, 0, 4, data, 0); }},
        {"Set privilege -1", [&] { return control.SetEnrollData(1, 1, 0, 0, -1, data, 0); }},
        {"Set backup 34 (14 after reduction)", [&] { return control.SetEnrollData(1, 1, 0, 34, 0, data, 0); }},
        {"Set backup 19", [&] { return control.SetEnrollData(1, 1, 0, 19, 0, data, 0); }},
        {"Set enroll 0", [&] { return control.SetEnrollData(1, 0, 0, 0, 0, data, 0); }},
        {"Delete machine 0", [&] { return control.DeleteEnrollData(0, 1, 0, 0); }},
        {"Delete backup 14", [&] { return control.DeleteEnrollData(1, 1, 0, 14); }},
        {"EnableUser enroll 100000000", [&] { return control.EnableUser(1, 100000000, 0, 0, 1); }},
        {"EnableUser machine 256", [&] { return control.EnableUser(256, 1, 0, 0, 1); }},
        {"ModifyPrivilege privilege 4", [&] { return control.ModifyPrivilege(1, 1, 0, 0, 4); }},
        {"ModifyPrivilege backup 14", [&] { return control.ModifyPrivilege(1, 1, 0, 14, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the 4 left by the previous case, which would otherwise hide a call that sets no
        // error.
        vordek::setLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(error(), 4);
    }
    // Not even a select is scripted, so these checks have to come before the terminal is
    // addressed.
    verifyLink();
}

TEST_F(Enrollment, GetEnrollDataReadsBothFormatsIntoTheCallerForm)
{
    const auto full = fullTemplate(3);
    // The reply value carries two things. Its low byte is the privilege, 3 here, and the byte
    // above tells the format: 1 means that all 1420 bytes follow.
    link.select(1).command(257, 1, vordek::enrollmentKey(9, 12345678)).reply(1, 0x0103).readDataEx(bytes(full));
    Variant data;
    int32_t privilege = -1, password = 77;
    ASSERT_TRUE(control.GetEnrollData(1, 12345678, 0, 9, privilege, data, password));
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(privilege, 3); // the low 8 bits of the value
    EXPECT_EQ(password, 77); // not written for a fingerprint
    EXPECT_EQ(data, Variant(IntArray{0, callerWords(full)}));
    verifyLink();

    // A short template after that full one: its bytes 512 on are zero in the terminal form,
    // none of the earlier template shows through.
    link.clear();
    const auto shortOne = shortTemplate(9);
    // 0x5A in the upper byte announces the short format, so 512 bytes are read instead of 1420.
    // The low byte still gives the privilege, 2.
    link.select(1).command(257, 1, vordek::enrollmentKey(0, 5)).reply(1, 0x5A02).readDataEx(bytes(shortOne, 512));
    ASSERT_TRUE(control.GetEnrollData(1, 5, 0, 0, privilege, data, password));
    EXPECT_EQ(privilege, 2);
    // The comparison covers the zero tail too. It is scrambled like the rest, so the caller's last
    // integers are masked zeros, not plain ones.
    EXPECT_EQ(data, Variant(IntArray{0, callerWords(shortOne)}));
    verifyLink();
}

TEST_F(Enrollment, GetEnrollDataWritesEveryFormOfDwEnrollData)
{
    const auto t = fullTemplate(5);
    const std::vector<int32_t> want = callerWords(t);
    struct Case {
        const char *name;
        Variant start;
        int32_t lowerBound;
    };
    // Whatever the Variant held is replaced by an array of exactly 355 integers, so 1420 elements
    // shrink and an empty array grows. An existing array passes on its lower bound, -3 for
    // instance; other contents give a lower bound of 0.
    const Case cases[] = {
        {"empty", Variant(), 0},
        {"an integer", Variant(int32_t(4)), 0},
        {"a text", Variant("x"), 0},
        {"1,420 elements from 1", Variant(IntArray{1, std::vector<int32_t>(1420, 9)}), 1},
        {"no elements from -3", Variant(IntArray{-3, {}}), -3},
        {"355 elements", Variant(IntArray{0, std::vector<int32_t>(355, 9)}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool byRef : {false, true}) {
            link.clear();
            link.select(1).command(257, 1, 1).reply(1, 0).readDataEx(bytes(t));
            // A fresh copy for each pass, since the call overwrites it and the second pass must
            // start from the same contents.
            Variant slot = c.start;
            Variant ref = Variant::ref(slot);
            int32_t privilege = 0, password = 0;
            // Both operands are Variant variables, so the conditional yields the variable itself
            // and not a temporary. That is why the result can be checked in slot in either pass.
            ASSERT_TRUE(control.GetEnrollData(1, 1, 0, 0, privilege, byRef ? ref : slot, password));
            EXPECT_EQ(slot, Variant(IntArray{c.lowerBound, want}));
            verifyLink();
        }
    }

    // The first element of the caller's array, by reference: written in place.
    IntArray caller{0, std::vector<int32_t>(357, -1)};
    link.clear();
    link.select(1).command(257, 1, 1).reply(1, 0).readDataEx(bytes(t));
    Variant element = Variant::element(caller, 1);
    int32_t privilege = 0, password = 0;
    ASSERT_TRUE(control.GetEnrollData(1, 1, 0, 0, privilege, element, password));
    EXPECT_EQ(caller.data.size(), 357u);
    EXPECT_EQ(caller.data[0], -1);
    EXPECT_EQ(caller.data[356], -1);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), caller.data.begin() + 1));
    verifyLink();

    // Without room for 355 from there: refused before anything is sent.
    link.clear();
    // From element 3 there are 357 - 3 = 354 elements, one too few.
    Variant tooShort = Variant::element(caller, 3);
    EXPECT_FALSE(control.GetEnrollData(1, 1, 0, 0, privilege, tooShort, password));
    EXPECT_EQ(error(), 4);
    EXPECT_EQ(caller.data[356], -1);
    verifyLink();
}

TEST_F(Enrollment, GetEnrollDataReadsPasswordsAndCardsAsBitPatterns)
{
    // A card number above 2,147,483,647 arrives unchanged.
    link.select(4).command(257, 3, 42).reply(1, 0x0201).readData(words({3000000000u}));
    // A password or card travels in the password argument, so this integer must come back with its
    // value and type unchanged.
    Variant data(int32_t(8));
    int32_t privilege = 0, password = 0;
    ASSERT_TRUE(control.GetEnrollData(4, 42, 0, 11, privilege, data, password));
    // The argument is signed, so this number is held as -1294967296. Converting back to unsigned
    // restores it; a range check on the signed value would wrongly turn such cards away.
    EXPECT_EQ(uint32_t(password), 3000000000u);
    EXPECT_EQ(privilege, 1);
    EXPECT_EQ(data, Variant(int32_t(8))); // untouched
    verifyLink();

    link.clear();
    // Backup 10 asks for kind 2 and backup 11 for kind 3. Both use the bare enrollment number as
    // the key and a four-byte ReadData, not the ReadDataEx of templates.
    link.select(4).command(257, 2, 42).reply(1, 0).readData(words({123456}));
    ASSERT_TRUE(control.GetEnrollData(4, 42, 0, 10, privilege, data, password));
    EXPECT_EQ(password, 123456);
    verifyLink();
}

TEST_F(Enrollment, GetEnrollDataFailures)
{
    // The starting values 8 and 9 must survive each failure below: outs are written after the last
    // step has succeeded, so a caller does not see a half-filled result.
    Variant data(int32_t(8));
    int32_t privilege = 9, password = 9;
    struct Case {
        const char *name;
        std::function<void(FakeLink &)> script;
        int32_t backup;
        int32_t error;
    };
    // Backups 12 and 13 pass the range check but have no data to read, so they are refused with 4
    // after the select rather than before it. A refused command ends the exchange without reading
    // a block, as waiting for one would go beyond the script. Failed sends give 2 and failed reads
    // 3.
    const Case cases[] = {
        {"backup 12 after the select", [](FakeLink &l) { l.select(1); }, 12, 4},
        {"backup 13 after the select", [](FakeLink &l) { l.select(1); }, 13, 4},
        {"refused fingerprint: nothing read", [](FakeLink &l) { l.select(1).command(257, 1, 7).reply(0, 0); }, 0, 5},
        {"refused password: its block left unread", [](FakeLink &l) { l.select(1).command(257, 2, 7).reply(0, 0); }, 10,
         5},
        {"send fails", [](FakeLink &l) { l.select(1).command(257, 1, 7, 0); }, 0, 2},
        {"template read fails", [](FakeLink &l) { l.select(1).command(257, 1, 7).reply(1, 0).readDataExFails(1420); },
         0, 3},
        {"short read fails", [](FakeLink &l) { l.select(1).command(257, 1, 7).reply(1, 0x5A00).readDataExFails(512); },
         0, 3},
        {"card read fails", [](FakeLink &l) { l.select(1).command(257, 3, 7).reply(1, 0).readDataFails(4); }, 11, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        link.clear();
        c.script(link);
        EXPECT_FALSE(control.GetEnrollData(1, 7, 0, c.backup, privilege, data, password));
        EXPECT_EQ(error(), c.error);
        EXPECT_EQ(privilege, 9);
        EXPECT_EQ(password, 9);
        EXPECT_EQ(data, Variant(int32_t(8)));
        verifyLink();
    }
}

TEST_F(Enrollment, SetEnrollDataSendsTheFormatTheTerminalAsksFor)
{
    const auto full = fullTemplate(11);
    const auto shortOne = shortTemplate(12);
    // The header of a short template is rewritten from the arguments before sending: byte 45 takes
    // the privilege, 2, byte 47 the backup number, 1, and bytes 48 to 51 the enrollment number,
    // 777. What the caller's array held there does not count.
    auto shortSent = shortOne;
    shortSent[45] = 2;
    shortSent[47] = 1;
    quorvil::codec::putU32(shortSent.data() + 48, 777);

    struct Case {
        const char *name;
        vordek::EnrollBytes terminalForm;
        int32_t backup;
        std::function<void(FakeLink &)> script;
        bool result;
        int32_t error;
    };
    const int32_t key = vordek::enrollmentKey(1, 777);
    // The second command value is privilege * 16 + kind, here 2 * 16 + 1 = 33. The first reply's
    // value then names the format wanted: 0 for full, 1 for short, while 5 ends the call as a
    // success without sending the template. A template in the other format is not converted; the
    // call fails with 5. Status 2 is reported as 9, the other refusals as 5.
    const Case cases[] = {
        {"full", full, 1,
         [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 0).sendDataEx(bytes(full)).reply(1); }, true, 0},
        {"backup 21 is backup 1", full, 21,
         [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 0).sendDataEx(bytes(full)).reply(1); }, true, 0},
        {"short, its header from the call", shortOne, 1,
         [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 1).sendDataEx(bytes(shortSent, 512)).reply(1); },
         true, 0},
        {"value 5: nothing more", full, 1, [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 5); }, true,
         0},
        {"full asked short: nothing sent", full, 1, [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 1); },
         false, 5},
        {"short asked full: nothing sent", shortOne, 1,
         [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 0); }, false, 5},
        {"status 2", full, 1, [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(2, 0); }, false, 9},
        {"status 3", full, 1, [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(3, 0); }, false, 5},
        {"status 0", full, 1, [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(0, 0); }, false, 5},
        {"second reply refuses", full, 1,
         [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 0).sendDataEx(bytes(full)).reply(0); }, false,
         5},
        {"send fails", full, 1,
         [&](FakeLink &l) { l.select(1).command(258, 33, key).reply(1, 0).sendDataEx(bytes(full), 0); }, false, 2},
        {"backup 33 is 13: after the select", full, 33, [&](FakeLink &l) { l.select(1); }, false, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        link.clear();
        c.script(link);
        // The array is in caller form while the script expects the terminal form, so the call has
        // to unscramble it before sending. Backup 21 must be reduced before the key is built, or
        // the key would not match enrollmentKey(1, 777).
        EXPECT_EQ(control.SetEnrollData(1, 777, 0, c.backup, 2, callerArray(c.terminalForm), 0), c.result);
        EXPECT_EQ(error(), c.error);
        verifyLink();
    }
}

TEST_F(Enrollment, SetEnrollDataTakesOnlyWholeArrays)
{
    // Fewer than 1,420 bytes: nothing is read past them, nothing is sent.
    Variant shortArray(IntArray{0, std::vector<int32_t>(354, 1)});
    // 354 integers are 1416 bytes, four short of a template. This is an ordinary failure with a
    // return value and an error code, unlike the wrong types below, which throw.
    EXPECT_FALSE(control.SetEnrollData(1, 1, 0, 0, 0, shortArray, 0));
    EXPECT_EQ(error(), 4);
    // No array at all is the caller's mistake, reported as an automation error.
    EXPECT_THROW(control.SetEnrollData(1, 1, 0, 0, 0, Variant(int32_t(1)), 0), AutomationError);
    IntArray caller{0, std::vector<int32_t>(355, 0)};
    // GetEnrollData accepts a reference to an element, but SetEnrollData needs the whole array,
    // even though 355 elements would be enough here.
    EXPECT_THROW(control.SetEnrollData(1, 1, 0, 0, 0, Variant::element(caller, 0), 0), AutomationError);
    verifyLink();

    // An array by reference, with its own lower bound, is read from its start.
    const auto full = fullTemplate(2);
    // The lower bound of 5 is just a label for the caller. The data still starts at the first
    // stored element and not five elements in.
    Variant held(IntArray{5, callerWords(full)});
    link.select(1).command(258, 1, 1).reply(1, 0).sendDataEx(bytes(full)).reply(1);
    EXPECT_TRUE(control.SetEnrollData(1, 1, 0, 0, 0, Variant::ref(held), 0));
    verifyLink();
}

TEST_F(Enrollment, SetEnrollDataSendsPasswordsAndCardsAsBitPatterns)
{
    // Privilege 3 with kind 3 gives 3 * 16 + 3 = 51, and the key is the bare enrollment number at
    // its upper limit. The template argument may stay empty, because a card number comes from the
    // last argument.
    link.select(2).command(258, 3 * 16 + 3, 99999999).reply(1).sendData(words({3000000000u})).reply(1);
    EXPECT_TRUE(control.SetEnrollData(2, 99999999, 0, 11, 3, Variant(), int32_t(3000000000u)));
    EXPECT_EQ(error(), 0);
    verifyLink();

    link.clear();
    link.select(2).command(258, 2, 5).reply(1).sendData(words({4321})).reply(0);
    // Backup 30 becomes 10, a password, so the command carries kind 2. The value has already been
    // sent when the second reply refuses it, and the call still has to return false with 5.
    EXPECT_FALSE(control.SetEnrollData(2, 5, 0, 30, 0, Variant(), 4321));
    EXPECT_EQ(error(), 5);
    verifyLink();
}

TEST_F(Enrollment, DeleteEnableAndPrivilegeAddressTheEnrollment)
{
    struct Case {
        const char *name;
        std::function<void(FakeLink &)> script;
        std::function<bool(VORDEK &)> call;
        bool result;
        int32_t error;
    };
    const int32_t key3 = vordek::enrollmentKey(3, 42);
    // Deleting maps backup 10, 11, 12 and 13 to kinds 2, 3, 5 and 4; the last two do not follow
    // the numeric order. In these rows a deleted fingerprint has its backup number in the key and
    // the other kinds use the bare enrollment number. EnableUser and ModifyPrivilege build the
    // combined key even for backups 12 and 13. Clearing and benumbing do not check the terminal
    // number, so 300 and 0 go through.
    const Case cases[] = {
        {"delete fingerprint", [&](FakeLink &l) { l.select(1).command(259, 1, key3).reply(1); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 3); }, true, 0},
        {"delete fingerprint, status 2: true, error stays",
         [&](FakeLink &l) { l.select(1).command(259, 1, key3).reply(2); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 3); }, true, 5},
        {"delete fingerprint, status 3", [&](FakeLink &l) { l.select(1).command(259, 1, key3).reply(3); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 3); }, false, 5},
        {"delete password", [](FakeLink &l) { l.select(1).command(259, 2, 42).reply(1); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 10); }, true, 0},
        {"delete card", [](FakeLink &l) { l.select(1).command(259, 3, 42).reply(1); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 11); }, true, 0},
        {"delete backup 12", [](FakeLink &l) { l.select(1).command(259, 5, 42).reply(1); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 12); }, true, 0},
        {"delete backup 13", [](FakeLink &l) { l.select(1).command(259, 4, 42).reply(1); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 13); }, true, 0},
        {"delete card refused", [](FakeLink &l) { l.select(1).command(259, 3, 42).reply(0); },
         [](VORDEK &c) { return c.DeleteEnrollData(1, 42, 0, 11); }, false, 5},
        {"enable, flag unchanged",
         [](FakeLink &l) { l.select(1).command(269, -1, vordek::enrollmentKey(12, 42)).reply(1); },
         [](VORDEK &c) { return c.EnableUser(1, 42, 0, 12, -1); }, true, 0},
        {"enable refused", [](FakeLink &l) { l.select(1).command(269, 0, 42).reply(0); },
         [](VORDEK &c) { return c.EnableUser(1, 42, 0, 0, 0); }, false, 5},
        {"privilege", [](FakeLink &l) { l.select(1).command(273, 3, vordek::enrollmentKey(13, 42)).reply(1); },
         [](VORDEK &c) { return c.ModifyPrivilege(1, 42, 0, 13, 3); }, true, 0},
        {"privilege, reply lost", [](FakeLink &l) { l.select(1).command(273, 0, 42).reply(1, 0, 0); },
         [](VORDEK &c) { return c.ModifyPrivilege(1, 42, 0, 0, 0); }, false, 3},
        {"clear enrollments", [](FakeLink &l) { l.select(300).command(279).reply(1); },
         [](VORDEK &c) { return c.EmptyEnrollData(300); }, true, 0},
        {"clear enrollments refused", [](FakeLink &l) { l.select(1).command(279).reply(0); },
         [](VORDEK &c) { return c.EmptyEnrollData(1); }, false, 5},
        {"benumb managers", [](FakeLink &l) { l.select(0).command(290).reply(1); },
         [](VORDEK &c) { return c.BenumbAllManager(0); }, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        link.clear();
        c.script(link);
        EXPECT_EQ(c.call(control), c.result);
        // Result and error are checked apart because they can disagree: status 2 on a fingerprint
        // delete returns true while the error stays at 5.
        EXPECT_EQ(error(), c.error);
        verifyLink();
    }
}

TEST_F(Enrollment, GetBackupNumberReturnsTheValueOrMinusOne)
{
    link.select(1).command(277).reply(1, 10);
    EXPECT_EQ(control.GetBackupNumber(1), 10);
    EXPECT_EQ(error(), 0);
    // The refused reply still carries 10, which must not be returned. -1 stands for refused and
    // lost replies alike, so the caller needs the last error, 5 or 3, to tell them apart.
    link.select(1).command(277).reply(0, 10);
    EXPECT_EQ(control.GetBackupNumber(1), -1);
    EXPECT_EQ(error(), 5);
    link.select(1).command(277).reply(1, 10, 0);
    EXPECT_EQ(control.GetBackupNumber(1), -1);
    EXPECT_EQ(error(), 3);
    verifyLink();
}

TEST_F(Enrollment, ReadAllUserIDAsksInChunksOf500AndTheWalkDecodesInPlace)
{
    // The first command has no parameters and asks for the total. Each following one names a
    // starting record, counted from 1, and asks for 500, even when fewer remain. The reply value
    // says how many really follow, so the last request gets 1200 - 1000 = 200.
    link.select(300)
        .command(274)
        .reply(1, 1200)
        .command(274, 1, 500)
        .reply(1, 500)
        .readDataEx(userRecords(1, 500))
        .command(274, 501, 500)
        .reply(1, 500)
        .readDataEx(userRecords(501, 500))
        .command(274, 1001, 500)
        .reply(1, 200)
        .readDataEx(userRecords(1001, 200));
    ASSERT_TRUE(control.ReadAllUserID(300));
    EXPECT_EQ(error(), 0);
    verifyLink();

    link.clear();
    User u;
    // 300 and 44 share the same low byte, 300 - 256 = 44, so a list that kept one byte of the
    // terminal number would accept this call. The mismatch gives 4 and selects nothing.
    EXPECT_FALSE(getUser(44, u)); // the whole number is kept, not its low byte
    EXPECT_EQ(error(), 4);
    for (int i = 0; i < 1200; ++i) {
        // Each step of the walk selects the terminal again but sends no command, as the records
        // are already held.
        link.select(300);
        ASSERT_TRUE(getUser(300, u)) << i;
        ASSERT_EQ(u.enroll, i + 1);
        ASSERT_EQ(u.eMachine, 300);
        ASSERT_EQ(u.backup, i % 12);
        ASSERT_EQ(u.privilege, i % 4);
        ASSERT_EQ(u.enable, i % 2 + 1); // a kept 0 reports 1
    }
    EXPECT_EQ(error(), 0);
    // Resetting to -1 shows that the step past the last record writes nothing. It ends with 6, the
    // code for a finished list, and makes no link call.
    u = User{};
    EXPECT_FALSE(getUser(300, u));
    EXPECT_EQ(error(), 6);
    EXPECT_EQ(u.enroll, -1);
    verifyLink();
}

TEST_F(Enrollment, ReadAllUserIDWithNoEnrollments)
{
    // Leaves three old records behind, so the failing walk below proves that an empty answer
    // replaces the list.
    fillUsers(1, 3);
    link.select(1).command(274).reply(1, 0);
    // An empty terminal counts as a successful read, yet the error is 6, so a caller looking only
    // at the result would not notice. With a total of 0 no chunk is requested.
    EXPECT_TRUE(control.ReadAllUserID(1));
    EXPECT_EQ(error(), 6);
    User u;
    EXPECT_FALSE(getUser(1, u));
    EXPECT_EQ(error(), 6);
    verifyLink();
}

TEST_F(Enrollment, ABadUserListEndsFalseWithoutOverrunningOrAPartialList)
{
    struct Case {
        const char *name;
        std::function<void(FakeLink &)> script;
        int32_t error;
    };
    // The counts come from the terminal and are checked before they size a read. The total must
    // lie between 0 and 30000. A chunk must hold at least one record, or the loop would make no
    // progress, and at most 500 or what remains.
    const Case cases[] = {
        {"refused", [](FakeLink &l) { l.select(1).command(274).reply(0, 5); }, 5},
        {"total above 30,000", [](FakeLink &l) { l.select(1).command(274).reply(1, 30001); }, 5},
        {"negative total", [](FakeLink &l) { l.select(1).command(274).reply(1, -1); }, 5},
        {"chunk of 0 while records remain",
         [](FakeLink &l) { l.select(1).command(274).reply(1, 10).command(274, 1, 500).reply(1, 0); }, 5},
        {"negative chunk", [](FakeLink &l) { l.select(1).command(274).reply(1, 10).command(274, 1, 500).reply(1, -4); },
         5},
        {"chunk above 500",
         [](FakeLink &l) { l.select(1).command(274).reply(1, 30000).command(274, 1, 500).reply(1, 501); }, 5},
        {"chunk above what remains",
         [](FakeLink &l) {
             // After the first 500 of 510 records, 10 are left. The 11 announced are below the
             // limit of 500 but would run past the total, so the call stops before reading them.
             l.select(1)
                 .command(274)
                 .reply(1, 510)
                 .command(274, 1, 500)
                 .reply(1, 500)
                 .readDataEx(userRecords(100, 500))
                 .command(274, 501, 500)
                 .reply(1, 11);
         },
         5},
        {"chunk refused", [](FakeLink &l) { l.select(1).command(274).reply(1, 10).command(274, 1, 500).reply(0, 10); },
         5},
        {"chunk lost",
         [](FakeLink &l) {
             // Ten records of eight bytes make the 80 bytes that fail to arrive.
             l.select(1).command(274).reply(1, 10).command(274, 1, 500).reply(1, 10).readDataExFails(80);
         },
         3},
        {"second command fails", [](FakeLink &l) { l.select(1).command(274).reply(1, 10).command(274, 1, 500, 0); }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is refilled for each case, which puts count and cursor back to 2 and 0.
        // Otherwise damage done by one case could be blamed on the next.
        fillUsers(1, 2); // the list before: two records
        link.clear();
        c.script(link);
        EXPECT_FALSE(control.ReadAllUserID(1));
        EXPECT_EQ(error(), c.error);
        verifyLink();
        EXPECT_EQ(vordek::sharedState().userList.count, 2); // the old count and cursor stay
        EXPECT_EQ(vordek::sharedState().userList.cursor, 0);
    }
}

TEST_F(Enrollment, ThirtyThousandEnrollmentsFillTheListExactly)
{
    link.select(1).command(274).reply(1, 30000);
    // 60 chunks of 500 records reach the largest total accepted. The last request starts at record
    // 500 * 59 + 1 = 29501.
    for (int i = 0; i < 60; ++i)
        link.command(274, 500 * i + 1, 500).reply(1, 500).readDataEx(userRecords(uint32_t(500 * i + 1), 500));
    ASSERT_TRUE(control.ReadAllUserID(1));
    verifyLink();
    EXPECT_EQ(vordek::sharedState().userList.count, 30000);
    // Records are indexed from 0, so 29999 is the last place, and it must hold enrollment 30000.
    // That shows the final chunk landed at the very end of the list.
    EXPECT_EQ(quorvil::codec::getU32(vordek::sharedState().userList.record(29999)), 30000u);
}

TEST(EnrollmentDispatch, MembersConvertFirstAndWriteTheirOuts)
{
    VORDEK control;
    const auto table = vordek::makeDispatchTable(control);

    FakeLink link;
    // A fingerprint read into the caller's VARIANT; dwPassWord keeps even its type.
    const auto t = fullTemplate(4);
    link.select(1).command(257, 1, vordek::enrollmentKey(2, 9)).reply(1, 0x0101).readDataEx(bytes(t));
    // The starting values make unwanted writes visible: the array has 1420 elements from 1 and
    // must shrink but keep its lower bound, and the password is a 16-bit 3 that would change type
    // if written.
    Variant privilege, data(IntArray{1, std::vector<int32_t>(1420)}), password(int16_t(3));
    // The enrollment number is passed as the text "9", so the matching key in the script shows
    // that it was converted before the command was built.
    std::vector<Variant> get{Variant(int32_t(1)),     Variant("9"),       Variant(int32_t(0)),   Variant(int32_t(2)),
                             Variant::ref(privilege), Variant::ref(data), Variant::ref(password)};
    EXPECT_TRUE(table.invoke(4, MemberKind::Method, get).toBool());
    EXPECT_EQ(privilege, Variant(int32_t(1)));
    EXPECT_EQ(data, Variant(IntArray{1, callerWords(t)}));
    EXPECT_EQ(password, Variant(int16_t(3)));

    // The same caller form written back.
    link.select(1).command(258, 1, vordek::enrollmentKey(2, 9)).reply(1, 0).sendDataEx(bytes(t)).reply(1);
    // The data is the array left by the read above, so sending the original bytes proves that
    // reading and writing undo each other. The two empty Variants convert without complaint, as a
    // fingerprint takes nothing from them.
    std::vector<Variant> set{Variant(int32_t(1)), Variant(int32_t(9)), Variant(), Variant(int32_t(2)),
                             Variant(int32_t(0)), Variant::ref(data),  Variant()};
    EXPECT_TRUE(table.invoke(5, MemberKind::Method, set).toBool());

    link.select(1).command(274).reply(1, 1).command(274, 1, 500).reply(1, 1).readDataEx(userRecord(9, 10, 3, 0));
    std::vector<Variant> one{Variant(int32_t(1))};
    EXPECT_TRUE(table.invoke(25, MemberKind::Method, one).toBool());
    link.select(1);
    Variant outs[5];
    std::vector<Variant> walk{Variant(int32_t(1))};
    for (auto &o : outs)
        walk.push_back(Variant::ref(o));
    EXPECT_TRUE(table.invoke(26, MemberKind::Method, walk).toBool());
    // In argument order: enrollment 9, terminal 1, backup 10, privilege 3, and 1 for an enabled
    // flag stored as 0.
    const int32_t want[5] = {9, 1, 10, 3, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(outs[i], Variant(want[i])) << i;

    link.select(1).command(277).reply(1, 10);
    // The number is the method's own result, returned as an integer Variant and not through an out
    // parameter.
    EXPECT_EQ(table.invoke(30, MemberKind::Method, one), Variant(int32_t(10)));
    EXPECT_TRUE(link.verify()) << link.report();

    // Arguments that do not convert, and no array to write from, throw before anything is sent.
    link.clear();
    // The privilege text cannot become a number while the other arguments are valid, so this one
    // conversion is what throws.
    std::vector<Variant> badSet{Variant(int32_t(1)), Variant(int32_t(9)), Variant(), Variant(int32_t(2)),
                                Variant("yetki"),    Variant::ref(data),  Variant()};
    EXPECT_THROW(table.invoke(5, MemberKind::Method, badSet), AutomationError);
    Variant notAnArray("x");
    // Here the arguments do convert, but the reference leads to a text instead of an array. The
    // exception must come before the select, which the empty script confirms.
    std::vector<Variant> noArray{Variant(int32_t(1)), Variant(int32_t(9)),      Variant(), Variant(int32_t(2)),
                                 Variant(int32_t(0)), Variant::ref(notAnArray), Variant()};
    EXPECT_THROW(table.invoke(5, MemberKind::Method, noArray), AutomationError);
    EXPECT_TRUE(link.verify()) << link.report();
}
