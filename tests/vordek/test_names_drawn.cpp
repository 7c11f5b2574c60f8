// Names with letters outside ASCII: drawn by the renderer that vordek loads at run time
// (this program links no Qt Gui), each letter inside its own cells; and the names family
// against the simulated terminal.
#include "simulatedterminal.h"
#include "simulator/simulator.h"
#include "vordek/codepage.h"
#include "vordek/names.h"
#include "vordek/vordek.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <array>
#include <memory>
#include <vector>

using vordek::VORDEK;
namespace sim = talvor::sim;

namespace {

bool guiLoadedBeforeApplication = true;

bool guiMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Gui");
}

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

} // namespace

TEST(DrawnNames, TheRendererBringsQtGuiOnlyAtRunTime)
{
    EXPECT_FALSE(guiLoadedBeforeApplication);
    EXPECT_TRUE(guiMapped());
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(QCoreApplication::instance()->inherits("QGuiApplication"));
}

TEST(DrawnNames, TurkishLettersTakeOneCellEachAndStayInIt)
{
    const struct {
        QString text;
        const char *field; // in windows-1254
        const char *ascii; // per cell: the ASCII letter shown, '*' for a drawn one
    } cases[] = {
        {QStringLiteral("ŞÜKRÜ"), "\xDE\xDC\x4B\x52\xDC", "**KR*"},
        {QStringLiteral("ALİ VELİ"), "AL\xDD VEL\xDD", "AL* VEL*"},
        {QStringLiteral("çığ öğü"), "\xE7\xFD\xF0 \xF6\xF0\xFC", "*** ***"},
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
            const char shown = i < int(field.size()) ? c.ascii[i] : ' ';
            if (shown != '*') {
                EXPECT_EQ(r.cell(i), vordek::AsciiGlyphTable[std::size_t(shown - 0x20)]) << "cell " << i;
                continue;
            }
            // Drawn, and exactly what the letter gives alone: nothing leaked in from a
            // neighbour, nothing of it left outside its cell.
            EXPECT_FALSE(blank(r.cell(i))) << "cell " << i;
            const Rendered alone = render(c.text.mid(i, 1));
            EXPECT_EQ(alone.cell(0), r.cell(i)) << "cell " << i;
            for (int k = 1; k < 16; ++k)
                EXPECT_TRUE(blank(alone.cell(k))) << "cell " << i << " alone leaks into cell " << k;
        }
        // Display rows 0, 1, 14 and 15 stay dark.
        for (int col = 0; col < 96; ++col) {
            EXPECT_EQ(r.bitmap[col] & 0x03, 0) << col;
            EXPECT_EQ(r.bitmap[96 + col] & 0xC0, 0) << col;
        }
    }
}

TEST(DrawnNames, ADoubleByteCodePageGivesAWideCharacterTwoCells)
{
    vordek::setProcessCodePage("GBK");
    const Rendered r = render(QStringLiteral("中A"));
    // A wide character that no longer fits ends the field: no half character.
    const Rendered cut = render(QString(15, QLatin1Char('x')) + QStringLiteral("中"));
    vordek::setProcessCodePage("windows-1254");
    EXPECT_EQ(r.field[0], 0xD6);
    EXPECT_EQ(r.field[1], 0xD0);
    EXPECT_EQ(r.field[2], 'A');
    EXPECT_FALSE(blank(r.cell(0)));
    EXPECT_FALSE(blank(r.cell(1)));
    EXPECT_EQ(r.cell(2), vordek::AsciiGlyphTable['A' - 0x20]);
    EXPECT_EQ(cut.field[15], ' ');
    EXPECT_TRUE(blank(cut.cell(15)));
    // A character the code page lacks is a '?' in the field and on the display.
    const Rendered lacking = render(QStringLiteral("中"));
    EXPECT_EQ(lacking.field[0], '?');
    EXPECT_EQ(lacking.cell(0), vordek::AsciiGlyphTable['?' - 0x20]);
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

int main(int argc, char **argv)
{
    guiLoadedBeforeApplication = guiMapped();
    const auto app = vordek::createApplicationForNames(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
