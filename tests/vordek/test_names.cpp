// The names family over the scripted link: checks, exact blocks, reads. Only ASCII names
// here, which need no fonts; drawn letters are in test_names_drawn.cpp.
#include "fakelink.h"
#include "vordek/dispatch.h"
#include "vordek/names.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using automation::Variant;
using vordek::VORDEK;
using vordek::test::FakeLink;

namespace {

using Bytes = std::vector<uint8_t>;

class Names : public testing::Test {
protected:
    int32_t error()
    {
        int32_t code = 0x7777;
        control.GetLastError(code);
        return code;
    }
    void verifyLink() { EXPECT_TRUE(link.verify()) << link.report(); }

    VORDEK control;
    FakeLink link;
};

// The user block the terminal must receive for `enroll` and a name of the given field
// bytes whose bitmap columns are `band0` / `band1` from column 0, the rest zero.
Bytes userBlock(uint32_t enroll, const std::string &field, const Bytes &band0, const Bytes &band1)
{
    // Layout of the 214 bytes: enroll number at 0 to 3, low byte first; name field at 4 to 19; two
    // zero bytes; then two bitmap bands of 96 columns at 22 and 118, six columns for each of 16
    // characters.
    Bytes b(214, 0);
    b[0] = uint8_t(enroll);
    b[1] = uint8_t(enroll >> 8);
    b[2] = uint8_t(enroll >> 16);
    b[3] = uint8_t(enroll >> 24);
    // Without a name the field stays zero; a short name is padded with spaces instead.
    if (!field.empty()) {
        std::fill(b.begin() + 4, b.begin() + 20, uint8_t(' '));
        std::copy(field.begin(), field.end(), b.begin() + 4);
    }
    std::copy(band0.begin(), band0.end(), b.begin() + 22);
    std::copy(band1.begin(), band1.end(), b.begin() + 118);
    return b;
}

Bytes halves(const std::string &text, bool second)
{
    Bytes out;
    for (char ch : text) {
        // A glyph has 12 bytes, the upper halves of its six columns and then the lower halves. The
        // table starts at the space, so 'A' (0x41) is entry 33; text must hold only characters
        // that the table covers.
        const auto &g = vordek::AsciiGlyphTable[std::size_t(ch - 0x20)];
        out.insert(out.end(), g.begin() + (second ? 6 : 0), g.begin() + (second ? 12 : 6));
    }
    return out;
}

} // namespace

// The link has no script, so verifyLink fails if a rejected call so much as selects the terminal.
// The cases lie outside the accepted ranges: terminals 1 to 255, enroll numbers 1 to 99999999,
// company kinds 0 and 1.
TEST_F(Names, ChecksFailWithBadArgumentBeforeAnythingIsSent)
{
    QString name = QStringLiteral("keep");
    const std::vector<std::pair<const char *, std::function<bool()>>> cases = {
        {"get user, terminal 0", [&] { return control.GetUserName(0, 0, 1, 0, name); }},
        {"get user, terminal 256", [&] { return control.GetUserName(0, 256, 1, 0, name); }},
        {"get user, enroll 0", [&] { return control.GetUserName(0, 1, 0, 0, name); }},
        {"get user, enroll 100000000", [&] { return control.GetUserName(0, 1, 100000000, 0, name); }},
        {"set user, terminal 256", [&] { return control.SetUserName(0, 256, 1, 0, QStringLiteral("AB")); }},
        {"set user, enroll -1", [&] { return control.SetUserName(0, 1, -1, 0, QStringLiteral("AB")); }},
        {"get company, terminal 0", [&] { return control.GetCompanyName(0, name); }},
        {"set company, terminal 256", [&] { return control.SetCompanyName(256, 1, QStringLiteral("AB")); }},
        {"set company, kind 2", [&] { return control.SetCompanyName(1, 2, QStringLiteral("AB")); }},
        {"set company, kind -1", [&] { return control.SetCompanyName(1, -1, QString()); }},
    };
    for (const auto &[what, call] : cases) {
        EXPECT_FALSE(call()) << what;
        EXPECT_EQ(error(), 4) << what;
    }
    EXPECT_EQ(name, QStringLiteral("keep"));
    verifyLink();
}

// The block is spelled out without userBlock and halves, so it also checks the layout and the
// glyphs that those helpers rely on in the other tests.
TEST_F(Names, UserNameABIsTheDocumentedBlockByteForByte)
{
    // Field 41 42 and 14 spaces; the bands start with the halves of A and B as the
    // terminal's documentation gives them; every other byte is zero.
    const Bytes band0 = {0x00, 0x00, 0xC0, 0x30, 0xC0, 0x00, 0x00, 0xF0, 0x10, 0x10, 0x10, 0xE0};
    const Bytes band1 = {0x00, 0x1E, 0x05, 0x04, 0x05, 0x1E, 0x00, 0x1F, 0x11, 0x11, 0x11, 0x0E};
    Bytes want = {0x2A, 0x00, 0x00, 0x00, 0x41, 0x42};
    want.insert(want.end(), 14, 0x20);
    want.insert(want.end(), 2, 0x00);
    want.insert(want.end(), band0.begin(), band0.end());
    want.insert(want.end(), 84, 0x00);
    want.insert(want.end(), band1.begin(), band1.end());
    want.insert(want.end(), 84, 0x00);
    ASSERT_EQ(want.size(), 214u);

    link.select(1).command(283, 0, 0).sendDataEx(want).reply(1);
    // The first and fourth arguments, 7 and 9, appear nowhere in what is sent.
    EXPECT_TRUE(control.SetUserName(7, 1, 42, 9, QStringLiteral("AB")));
    EXPECT_EQ(error(), 0);
    verifyLink();
}

// 99999999 is the highest accepted enroll number and, as 0x05F5E0FF, puts a different value in
// each of its four bytes, so a wrong byte order shows. Sixteen characters use 96 columns, the
// whole of a band; a seventeenth would run from the first band into the second.
TEST_F(Names, UserNameBlocks)
{
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const struct {
        const char *what;
        QString name;
        Bytes block;
    } cases[] = {
        // How the application writes users: the enroll number and 210 zero bytes.
        {"empty", QString(), userBlock(99999999, "", {}, {})},
        {"20 characters cut to 16", QString::fromStdString(twenty),
         userBlock(99999999, twenty.substr(0, 16), halves(twenty.substr(0, 16), false),
                   halves(twenty.substr(0, 16), true))},
        // A zero character is a space in the field and shows nothing.
        {"zero character", QStringLiteral("A") + QChar(0) + QStringLiteral("B"),
         userBlock(99999999, "A B", halves("A B", false), halves("A B", true))},
    };
    for (const auto &c : cases) {
        FakeLink l;
        l.select(1).command(283, 0, 0).sendDataEx(c.block).reply(1);
        EXPECT_TRUE(control.SetUserName(0, 1, 99999999, 0, c.name)) << c.what;
        EXPECT_TRUE(l.verify()) << c.what << "\n" << l.report();
    }
}

TEST_F(Names, CompanyNameBlocks)
{
    // Kind 0: no name, 264 zero bytes.
    link.select(5).command(285, 0, 0).sendDataEx(Bytes(264, 0)).reply(1);
    EXPECT_TRUE(control.SetCompanyName(5, 0, QStringLiteral("ignored")));
    EXPECT_EQ(error(), 0);
    verifyLink();

    // Layout of the 264 bytes: kind at 0, a zero byte, 20 name characters from 2, two zero bytes,
    // then bands of 20 * 6 = 120 columns at 24 and 144.
    Bytes want(264, 0);
    want[0] = 1;
    std::fill(want.begin() + 2, want.begin() + 22, uint8_t(' '));
    const std::string acme = "ACME 10";
    std::copy(acme.begin(), acme.end(), want.begin() + 2);
    const Bytes b0 = halves(acme, false), b1 = halves(acme, true);
    std::copy(b0.begin(), b0.end(), want.begin() + 24);
    std::copy(b1.begin(), b1.end(), want.begin() + 144);
    FakeLink l;
    l.select(5).command(285, 0, 0).sendDataEx(want).reply(1);
    EXPECT_TRUE(control.SetCompanyName(5, 1, QStringLiteral("ACME 10")));
    EXPECT_TRUE(l.verify()) << l.report();
}

// A missing name is noticed later than a bad terminal number or kind: the select has already gone
// out when code 4 is set. Kind 0 needs no name and ignores one.
TEST_F(Names, CompanyNameKindOneWithoutANameFailsAfterTheSelect)
{
    link.select(3);
    EXPECT_FALSE(control.SetCompanyName(3, 1, QString()));
    EXPECT_EQ(error(), 4);
    verifyLink();
}

// The code tells which step failed: 2 for a command or block that was not sent, 3 for a reply that
// did not come, 5 for a reply with status 0. Each script stops there, so no further step may
// follow.
TEST_F(Names, FailuresOfTheWrites)
{
    const Bytes block = userBlock(1, "", {}, {});
    const struct {
        const char *what;
        std::function<void(FakeLink &)> script;
        int32_t error;
    } cases[] = {
        {"command not sent", [&](FakeLink &l) { l.select(1).command(283, 0, 0, 0); }, 2},
        {"block not sent", [&](FakeLink &l) { l.select(1).command(283, 0, 0).sendDataEx(block, 0); }, 2},
        {"no reply", [&](FakeLink &l) { l.select(1).command(283, 0, 0).sendDataEx(block).reply(1, 0, 0); }, 3},
        {"refused", [&](FakeLink &l) { l.select(1).command(283, 0, 0).sendDataEx(block).reply(0); }, 5},
    };
    for (const auto &c : cases) {
        FakeLink l;
        c.script(l);
        EXPECT_FALSE(control.SetUserName(0, 1, 1, 0, QString())) << c.what;
        EXPECT_EQ(error(), c.error) << c.what;
        EXPECT_TRUE(l.verify()) << c.what << "\n" << l.report();
    }
}

// The terminal returns 18 bytes for a user and 22 for a company, two more than the name field that
// is written. The text ends at the first zero; spaces before it are kept, and bytes above 0x7F are
// decoded as windows-1254.
TEST_F(Names, ReadsGiveTheNameUpToTheFirstZeroInTheCodePage)
{
    Bytes stored(18, 0);
    const Bytes turkish = {0xDE, 0xDC, 0x4B, 0x52, 0xDC, ' ', ' '}; // "ŞÜKRÜ  " in windows-1254
    std::copy(turkish.begin(), turkish.end(), stored.begin());
    QString name = QStringLiteral("old");
    link.select(1).command(282, 0, 1234).reply(1).readData(stored);
    EXPECT_TRUE(control.GetUserName(0, 1, 1234, 0, name));
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(name, QStringLiteral("ŞÜKRÜ  "));
    verifyLink();

    // All 18 bytes without a zero: 18 characters.
    FakeLink full;
    // With no zero to stop at, the length of the block has to end the text.
    full.select(1).command(282, 0, 7).reply(1).readData(Bytes(18, 'x'));
    EXPECT_TRUE(control.GetUserName(0, 1, 7, 0, name));
    EXPECT_EQ(name, QString(18, QLatin1Char('x')));
    EXPECT_TRUE(full.verify()) << full.report();

    Bytes company(22, 0);
    company[0] = 'Z';
    FakeLink c;
    c.select(9).command(284, 0, 0).reply(1).readData(company);
    EXPECT_TRUE(control.GetCompanyName(9, name));
    EXPECT_EQ(name, QStringLiteral("Z"));
    EXPECT_TRUE(c.verify()) << c.report();
}

// In the last case the status is already good when the data fails, so the name may be assigned
// only after the 18 bytes have arrived.
TEST_F(Names, AFailedReadLeavesTheNameAlone)
{
    QString name = QStringLiteral("old");
    const struct {
        const char *what;
        std::function<void(FakeLink &)> script;
        int32_t error;
    } cases[] = {
        {"refused", [](FakeLink &l) { l.select(1).command(282, 0, 5).reply(0); }, 5},
        {"no reply", [](FakeLink &l) { l.select(1).command(282, 0, 5).reply(1, 0, 0); }, 3},
        {"no data", [](FakeLink &l) { l.select(1).command(282, 0, 5).reply(1).readDataFails(18); }, 3},
    };
    for (const auto &c : cases) {
        FakeLink l;
        c.script(l);
        EXPECT_FALSE(control.GetUserName(0, 1, 5, 0, name)) << c.what;
        EXPECT_EQ(error(), c.error) << c.what;
        EXPECT_EQ(name, QStringLiteral("old")) << c.what;
        EXPECT_TRUE(l.verify()) << c.what << "\n" << l.report();
    }
}

TEST_F(Names, LateBoundCallsConvertNamesAndWriteOutOnlyOnSuccess)
{
    // Members 35, 36 and 38 stand for GetUserName, SetUserName and SetCompanyName. The table calls
    // into control, so error() reports the outcome of these calls too.
    auto table = vordek::makeDispatchTable(control);
    // A name that is not a string is no name.
    link.select(1).command(283, 0, 0).sendDataEx(userBlock(3, "", {}, {})).reply(1);
    // The number 55 is not turned into the text "55", hence a block with nothing but the enroll
    // number.
    std::vector<Variant> set = {Variant(int32_t(0)), Variant(int32_t(1)), Variant(int32_t(3)), Variant(int32_t(0)),
                                Variant(int32_t(55))};
    EXPECT_EQ(table.invoke(36, automation::MemberKind::Method, set), Variant(true));
    verifyLink();

    Variant out("before");
    Bytes stored(18, 0);
    stored[0] = 'O';
    stored[1] = 'K';
    FakeLink ok;
    ok.select(1).command(282, 0, 3).reply(1).readData(stored).select(1).command(282, 0, 3).reply(0);
    std::vector<Variant> get = {Variant(int32_t(0)), Variant(int32_t(1)), Variant(int32_t(3)), Variant(int32_t(0)),
                                Variant::ref(out)};
    EXPECT_EQ(table.invoke(35, automation::MemberKind::Method, get), Variant(true));
    EXPECT_EQ(out, Variant("OK"));
    // get still refers to out, so the new value would be lost if the failed call wrote back.
    out = Variant("kept");
    EXPECT_EQ(table.invoke(35, automation::MemberKind::Method, get), Variant(false));
    EXPECT_EQ(out, Variant("kept"));
    EXPECT_TRUE(ok.verify()) << ok.report();

    // Kind 1 with a company name that is not a string: refused after the select.
    FakeLink company;
    company.select(2);
    std::vector<Variant> setCompany = {Variant(int32_t(2)), Variant(int32_t(1)), Variant()};
    EXPECT_EQ(table.invoke(38, automation::MemberKind::Method, setCompany), Variant(false));
    EXPECT_EQ(error(), 4);
    EXPECT_TRUE(company.verify()) << company.report();
}

TEST(GlyphTable, EveryGlyphLiesInItsRowsAndIsItsOwn)
{
    const auto &t = vordek::AsciiGlyphTable;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto &g = t[i];
        const char ch = char(0x20 + i);
        bool any = false;
        // Bit b of an upper byte is display row b, and bit b of a lower byte is row 8 + b, so the
        // two masks confine a glyph to rows 4 to 12. Column 3 of 'A' is 0x30 and 0x04: rows 4 and
        // 5 for the tip, row 10 for the bar.
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(g[c] & 0x0F, 0) << "'" << ch << "' above display row 4, column " << c;
            EXPECT_EQ(g[6 + c] & 0xE0, 0) << "'" << ch << "' below display row 12, column " << c;
            any = any || g[c] || g[6 + c];
        }
        // The blocks place glyphs side by side with no column between them, so without this gap
        // neighbouring characters could touch.
        EXPECT_EQ(g[0] | g[6], 0) << "'" << ch << "': column 0 is the gap between characters";
        EXPECT_EQ(any, ch != ' ') << "'" << ch << "'";
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(g, t[j]) << "'" << ch << "' looks like '" << char(0x20 + j) << "'";
    }
}
