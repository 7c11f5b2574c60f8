// Our glyphs for windows-1254's upper half: the Turkish letters byte for byte, and the rules
// that keep mixed text even (bodies exactly the ASCII letters', marks clear of them).
#include "glyphs1254.h"
#include "vordek/names.h"

#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace {

using vordek::glyphs1254::GlyphBytes;
using vordek::glyphs1254::glyphOf;

static_assert(std::is_same_v<GlyphBytes, vordek::AsciiGlyph>, "the names family overlays both alike");

using Rows = std::array<uint8_t, 16>; // bit c − 1 is column c

Rows rowsOf(const GlyphBytes &g)
{
    Rows rows{};
    for (int r = 0; r < 16; ++r)
        for (int c = 1; c < 6; ++c)
            if ((g[std::size_t(c + (r < 8 ? 0 : 6))] >> (r % 8)) & 1)
                rows[std::size_t(r)] = uint8_t(rows[std::size_t(r)] | (1u << (c - 1)));
    return rows;
}

Rows rowsOf(uint8_t byte)
{
    if (byte >= 0x20 && byte <= 0x7E)
        return rowsOf(vordek::AsciiGlyphTable[std::size_t(byte - 0x20)]);
    return rowsOf(glyphOf(byte));
}

bool blank(const GlyphBytes &g)
{
    for (uint8_t b : g)
        if (b != 0)
            return false;
    return true;
}

QString characterOf(uint8_t byte)
{
    QStringDecoder decoder("windows-1254");
    EXPECT_TRUE(decoder.isValid());
    const char c = char(byte);
    return decoder.decode(QByteArrayView(&c, 1));
}

std::string traceOf(uint8_t byte)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X ", byte);
    return hex + characterOf(byte).toStdString();
}

TEST(Glyphs1254, TurkishLettersAreFixedByteForByte)
{
    const struct {
        uint8_t byte;
        GlyphBytes bytes;
    } cases[] = {
        {0xC7, {0x00, 0xE0, 0x10, 0x10, 0x10, 0x20, 0x00, 0x0F, 0x90, 0xD0, 0x50, 0x08}}, // Ç
        {0xD0, {0x00, 0xE2, 0x14, 0x14, 0x14, 0x22, 0x00, 0x0F, 0x10, 0x11, 0x11, 0x0F}}, // Ğ
        {0xD6, {0x00, 0xE0, 0x14, 0x10, 0x14, 0xE0, 0x00, 0x0F, 0x10, 0x10, 0x10, 0x0F}}, // Ö
        {0xDC, {0x00, 0xF0, 0x04, 0x00, 0x04, 0xF0, 0x00, 0x0F, 0x10, 0x10, 0x10, 0x0F}}, // Ü
        {0xDD, {0x00, 0x00, 0x10, 0xF4, 0x10, 0x00, 0x00, 0x00, 0x10, 0x1F, 0x10, 0x00}}, // İ
        {0xDE, {0x00, 0xE0, 0x10, 0x10, 0x10, 0x20, 0x00, 0x08, 0x91, 0xD1, 0x51, 0x0E}}, // Ş
        {0xE7, {0x00, 0x00, 0x80, 0x80, 0x80, 0x00, 0x00, 0x0F, 0x90, 0xD0, 0x50, 0x09}}, // ç
        {0xF0, {0x00, 0x88, 0x50, 0x50, 0x50, 0xC8, 0x00, 0x03, 0x14, 0x14, 0x14, 0x0F}}, // ğ
        {0xF6, {0x00, 0x00, 0xA0, 0x80, 0xA0, 0x00, 0x00, 0x0F, 0x10, 0x10, 0x10, 0x0F}}, // ö
        {0xFC, {0x00, 0x80, 0x20, 0x00, 0x20, 0x80, 0x00, 0x0F, 0x10, 0x10, 0x08, 0x1F}}, // ü
        {0xFD, {0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0x10, 0x1F, 0x10, 0x00}}, // ı
        {0xFE, {0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 0x00, 0x11, 0x92, 0xD2, 0x52, 0x0C}}, // ş
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(traceOf(c.byte));
        EXPECT_EQ(glyphOf(c.byte), c.bytes);
    }
}

// Blank exactly where nothing should show: the bytes the code page leaves undefined (they
// decode to a replacement or a C1 control) and the no-break space. Column 0 is always the gap.
TEST(Glyphs1254, EveryCharacterIsDrawnAndKeepsTheGap)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        const uint8_t byte = uint8_t(b);
        SCOPED_TRACE(traceOf(byte));
        const QString text = characterOf(byte);
        ASSERT_EQ(text.size(), 1);
        const char16_t u = text.front().unicode();
        const bool undefined = u == 0xFFFD || (u >= 0x80 && u <= 0x9F);
        const GlyphBytes g = glyphOf(byte);
        EXPECT_EQ(blank(g), undefined || u == 0x00A0);
        EXPECT_EQ(g[0], 0);
        EXPECT_EQ(g[6], 0);
    }
}

// Letters on the ASCII letters' lines: capitals from row 4 to the baseline at row 12, small
// letters down to row 12 and never up into the capitals' mark rows; nothing on the row just
// above a capital or just below the baseline, where only the blank between mark and letter goes.
TEST(Glyphs1254, LettersStandOnTheAsciiLines)
{
    for (int b = 0x80; b <= 0xFF; ++b) {
        const uint8_t byte = uint8_t(b);
        const QChar ch = characterOf(byte).front();
        if (!ch.isUpper() && !ch.isLower())
            continue;
        SCOPED_TRACE(traceOf(byte));
        const Rows rows = rowsOf(byte);
        EXPECT_NE(rows[12], 0);
        EXPECT_EQ(rows[13], 0);
        if (ch.isUpper()) {
            EXPECT_NE(rows[4], 0);
            EXPECT_EQ(rows[3], 0);
        } else {
            EXPECT_EQ(rows[0] | rows[1] | rows[2], 0);
        }
    }
}

// A letter with a mark is its base letter unchanged plus the mark, and the mark keeps a blank
// row between itself and the letter: Ş is an S with a cedilla below it, not a closed loop
// like 8; Ğ's and ğ's breves float clear of the G and the g.
TEST(Glyphs1254, MarksSitClearOfTheirUnchangedBaseLetter)
{
    constexpr uint8_t kDotlessI = 0xFD;
    const struct {
        uint8_t byte;
        uint8_t base;
    } cases[] = {
        {0xC7, 'C'},       {0xD0, 'G'},       {0xDD, 'I'}, {0xD6, 'O'}, {0xDE, 'S'},       {0xDC, 'U'},
        {0xE7, 'c'},       {0xF0, 'g'},       {0xF6, 'o'}, {0xFE, 's'}, {0xFC, 'u'},       {0x8A, 'S'},
        {0x9F, 'Y'},       {0xC0, 'A'},       {0xC1, 'A'}, {0xC2, 'A'}, {0xC3, 'A'},       {0xC4, 'A'},
        {0xC5, 'A'},       {0xC8, 'E'},       {0xC9, 'E'}, {0xCA, 'E'}, {0xCB, 'E'},       {0xCC, 'I'},
        {0xCD, 'I'},       {0xCE, 'I'},       {0xCF, 'I'}, {0xD1, 'N'}, {0xD2, 'O'},       {0xD3, 'O'},
        {0xD4, 'O'},       {0xD5, 'O'},       {0xD9, 'U'}, {0xDA, 'U'}, {0xDB, 'U'},       {0x9A, 's'},
        {0xE0, 'a'},       {0xE1, 'a'},       {0xE2, 'a'}, {0xE3, 'a'}, {0xE4, 'a'},       {0xE5, 'a'},
        {0xE8, 'e'},       {0xE9, 'e'},       {0xEA, 'e'}, {0xEB, 'e'}, {0xEC, kDotlessI}, {0xED, kDotlessI},
        {0xEE, kDotlessI}, {0xEF, kDotlessI}, {0xF1, 'n'}, {0xF2, 'o'}, {0xF3, 'o'},       {0xF4, 'o'},
        {0xF5, 'o'},       {0xF9, 'u'},       {0xFA, 'u'}, {0xFB, 'u'}, {0xFF, 'y'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(traceOf(c.byte));
        const Rows base = rowsOf(c.base);
        const Rows glyph = rowsOf(c.byte);
        bool marked = false;
        for (int r = 0; r < 16; ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            if (base[std::size_t(r)] != 0) {
                EXPECT_EQ(glyph[std::size_t(r)], base[std::size_t(r)]);
                continue;
            }
            if (glyph[std::size_t(r)] == 0)
                continue;
            marked = true;
            EXPECT_EQ(r > 0 ? base[std::size_t(r - 1)] : 0, 0);
            EXPECT_EQ(r < 15 ? base[std::size_t(r + 1)] : 0, 0);
        }
        EXPECT_TRUE(marked);
    }
}

// The dotless ı is the i without its dot, so ı and i stand alike in "kılıç" and "kilit".
TEST(Glyphs1254, DotlessIIsTheIWithoutItsDot)
{
    const Rows i = rowsOf(uint8_t('i'));
    const Rows dotless = rowsOf(uint8_t(0xFD));
    for (int r = 0; r < 16; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        EXPECT_EQ(dotless[std::size_t(r)], r < 7 ? 0 : i[std::size_t(r)]);
    }
    EXPECT_NE(i[5], 0);
}

} // namespace
