// Names drawn from our own glyphs alone, every field byte one cell; and the names family
// against the simulated terminal.
#include "glyphs1254.h"
#include "simulatedterminal.h"
#include "simulator/simulator.h"
#include "vordek/codepage.h"
#include "vordek/names.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using vordek::VORDEK;
namespace sim = talvor::sim;

namespace {

struct Rendered {
    std::array<uint8_t, 17> field{};
    std::array<uint8_t, 192> bitmap{};

    // The 12 bytes of cell i: its six band-0 columns, then its six band-1 columns.
    std::array<uint8_t, 12> cell(int i) const
    {
        std::array<uint8_t, 12> c{};
        std::copy_n(bitmap.begin() + 6 * i, 6, c.begin());
        std::copy_n(bitmap.begin() + 96 + 6 * i, 6, c.begin() + 6);
        return c;
    }
};

Rendered render(const QString &text)
{
    Rendered r;
    vordek::RenderNameBitmap(text, 16, r.field.data(), r.bitmap.data());
    return r;
}

bool blank(const std::array<uint8_t, 12> &c)
{
    return std::all_of(c.begin(), c.end(), [](uint8_t b) { return b == 0; });
}

// The glyph our tables give a byte: ASCII, windows-1254's upper half, or none.
std::array<uint8_t, 12> glyphOfByte(uint8_t b)
{
    if (b >= 0x20 && b <= 0x7E)
        return vordek::AsciiGlyphTable[std::size_t(b - 0x20)];
    return vordek::glyphs1254::glyphOf(b);
}

// Sets the process code page for a scope and puts the default back.
struct CodePage {
    explicit CodePage(const char *name) { vordek::setProcessCodePage(name); }
    ~CodePage() { vordek::setProcessCodePage("windows-1254"); }
};

} // namespace

TEST(DrawnNames, EveryByteOfTheFieldShowsItsOwnGlyph)
{
    const struct {
        QString text;
        const char *field; // in windows-1254
    } cases[] = {
        {QStringLiteral("ŞÜKRÜ ÇAĞLAYAN"), "\xDE\xDCKR\xDC \xC7"
                                           "A\xD0LAYAN"},
        {QStringLiteral("İPEK IŞIK"), "\xDDPEK I\xDEIK"},
        {QStringLiteral("ğüşiöç"), "\xF0\xFC\xFEi\xF6\xE7"},
        {QStringLiteral("Iğdır Ağaç Kılıç"), "I\xF0"
                                             "d\xFDr A\xF0"
                                             "a\xE7 K\xFDl\xFD\xE7"},
        {QStringLiteral("€ ½ © ß"), "\x80 \xBD \xA9 \xDF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Rendered r = render(c.text);
        const std::string field(c.field);
        ASSERT_EQ(std::string(reinterpret_cast<const char *>(r.field.data()), field.size()), field);
        for (std::size_t i = field.size(); i < 16; ++i)
            EXPECT_EQ(r.field[i], ' ');
        EXPECT_EQ(r.field[16], 0);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(r.cell(i), glyphOfByte(r.field[std::size_t(i)])) << "cell " << i;
            if (r.field[std::size_t(i)] != ' ') {
                EXPECT_FALSE(blank(r.cell(i))) << "cell " << i;
            }
        }
    }
    // The company name's 20 cells likewise, up to the last one.
    std::array<uint8_t, 21> field{};
    std::array<uint8_t, 240> bitmap{};
    vordek::RenderNameBitmap(QStringLiteral("GÜNEŞ İNŞAAT A.Ş.  Ö"), 20, field.data(), bitmap.data());
    EXPECT_EQ(field[19], 0xD6);
    const auto o = glyphOfByte(0xD6);
    EXPECT_TRUE(std::equal(o.begin(), o.begin() + 6, bitmap.begin() + 114));
    EXPECT_TRUE(std::equal(o.begin() + 6, o.end(), bitmap.begin() + 234));
}

TEST(DrawnNames, EveryCharacterTheCodePageLacksIsOneQuestionMark)
{
    const struct {
        QString text;
        const char *field;
    } cases[] = {
        {QStringLiteral("中"), "?"},
        {QStringLiteral("中文字"), "???"},
        {QStringLiteral("A中B文C"), "A?B?C"},
        {QStringLiteral("ŞĀŞĀ"), "\xDE?\xDE?"}, // a Turkish letter between does not reset it
        {QStringLiteral("ŽžŽ"), "???"},
        {QString::fromUtf8("\xF0\x9F\x98\x80x\xF0\x9F\x98\x80"), "?x?"}, // beyond the basic plane
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Rendered r = render(c.text);
        const std::string field(c.field);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.field.data()), field.size()), field);
        for (std::size_t i = 0; i < field.size(); ++i)
            EXPECT_EQ(r.cell(int(i)), glyphOfByte(r.field[i])) << "cell " << i;
    }
}

TEST(DrawnNames, AnotherCodePageLeavesItsUpperHalfBlank)
{
    {
        // A double-byte code page: the two bytes of a wide character, two blank cells.
        const CodePage gbk("GBK");
        const Rendered r = render(QStringLiteral("中A"));
        EXPECT_EQ(r.field[0], 0xD6);
        EXPECT_EQ(r.field[1], 0xD0);
        EXPECT_EQ(r.field[2], 'A');
        EXPECT_TRUE(blank(r.cell(0)));
        EXPECT_TRUE(blank(r.cell(1)));
        EXPECT_EQ(r.cell(2), vordek::AsciiGlyphTable['A' - 0x20]);
        // A wide character that no longer fits ends the field: no half character.
        const Rendered cut = render(QString(15, QLatin1Char('x')) + QStringLiteral("中"));
        EXPECT_EQ(cut.field[15], ' ');
        EXPECT_TRUE(blank(cut.cell(15)));
        // A character the code page lacks is a '?' in the field and on the display.
        const Rendered lacking = render(QStringLiteral("Ş"));
        EXPECT_EQ(lacking.field[0], '?');
        EXPECT_EQ(lacking.cell(0), vordek::AsciiGlyphTable['?' - 0x20]);
    }
    {
        // Another single-byte code page: its bytes are not windows-1254's characters.
        const CodePage latin5("ISO-8859-7");
        const Rendered r = render(QStringLiteral("ΑΒ"));
        EXPECT_EQ(r.field[0], 0xC1);
        EXPECT_TRUE(blank(r.cell(0)));
        EXPECT_TRUE(blank(r.cell(1)));
    }
}

class NamesOverSocket : public SimulatedTerminal {
protected:
    NamesOverSocket()
        : SimulatedTerminal("500")
    {}
    void start(std::vector<sim::Fault> faults = {})
    {
        sim::Config config;
        config.faults = std::move(faults);
        config.display = [this](const sim::DisplayedName &d) { shown.push_back(d); };
        startTerminal(std::move(config));
    }

    std::vector<sim::DisplayedName> shown; // written on the server thread, read after a call returns
};

TEST_F(NamesOverSocket, UserNamesAreKeptWithTheirBitmapAndReadBack)
{
    start();
    ASSERT_TRUE(control.SetUserName(0, 1, 42, 0, QStringLiteral("ŞÜKRÜ")));
    ASSERT_TRUE(control.SetUserName(0, 1, 7, 0, QString()));
    ASSERT_TRUE(control.SetUserName(0, 1, 42, 0, QStringLiteral("ALİ VELİ"))); // replaces

    const auto names = terminal->snapshot().state.names;
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].enrollNumber, 42u);
    EXPECT_EQ(names[0].name, QStringLiteral("ALİ VELİ"));
    const Rendered want = render(QStringLiteral("ALİ VELİ"));
    EXPECT_EQ(names[0].bitmap, QByteArray(reinterpret_cast<const char *>(want.bitmap.data()), 192));
    EXPECT_EQ(names[1].name, QString());
    EXPECT_EQ(names[1].bitmap, QByteArray(192, '\0'));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].enrollNumber, 42u);
    EXPECT_FALSE(shown[0].company);

    QString name;
    ASSERT_TRUE(control.GetUserName(0, 1, 42, 0, name));
    EXPECT_EQ(name, QStringLiteral("ALİ VELİ        ")); // the whole field, as stored
    ASSERT_TRUE(control.GetUserName(0, 1, 7, 0, name));
    EXPECT_EQ(name, QString());
    ASSERT_TRUE(control.GetUserName(0, 1, 99, 0, name)); // nobody: an empty name
    EXPECT_EQ(name, QString());
    EXPECT_EQ(error(), 0);
}

TEST_F(NamesOverSocket, CompanyName)
{
    start();
    ASSERT_TRUE(control.SetCompanyName(1, 1, QStringLiteral("GÜNEŞ A.Ş.")));
    QString name;
    ASSERT_TRUE(control.GetCompanyName(1, name));
    EXPECT_EQ(name, QStringLiteral("GÜNEŞ A.Ş.          "));
    const auto s = terminal->snapshot().state;
    EXPECT_EQ(s.companyKind, 1);
    EXPECT_EQ(s.companyName.bitmap.size(), 240);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].company);

    ASSERT_TRUE(control.SetCompanyName(1, 0, QString()));
    ASSERT_TRUE(control.GetCompanyName(1, name));
    EXPECT_EQ(name, QString());
    EXPECT_EQ(terminal->snapshot().state.companyKind, 0);
}

TEST_F(NamesOverSocket, ARefusedWriteChangesNothing)
{
    start({sim::Fault{sim::Fault::Type::Refuse, 283}});
    EXPECT_FALSE(control.SetUserName(0, 1, 42, 0, QStringLiteral("AB")));
    EXPECT_EQ(error(), 5);
    EXPECT_TRUE(terminal->snapshot().state.names.empty());
    EXPECT_TRUE(shown.empty());
    // The dropped block does not upset the next exchange.
    QString name = QStringLiteral("x");
    EXPECT_TRUE(control.GetUserName(0, 1, 42, 0, name));
    EXPECT_EQ(name, QString());
}
