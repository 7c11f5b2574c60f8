// The names family: a name and its bitmap to a terminal, a name back from it.
#include "vordek/names.h"

#include "glyphs1254.h"
#include "vordek/codepage.h"
#include "vordek/exchange.h"
#include "vordek/state.h"
#include "vordek/vordek.h"

#include <QString>

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

namespace vordek {

namespace {

// These compile-time checks tie each command code to the size constant used with it below. If a
// size constant changes and no longer agrees with what codec states for that command, the build
// stops here instead of a terminal exchange going wrong.
static_assert(codec::answersAfter(CommandCode::GetUserName, kUserNameReadSize));
static_assert(codec::takesBlock(CommandCode::SetUserName, kUserNameBlockSize, true));
static_assert(codec::answersAfter(CommandCode::GetCompanyName, kCompanyNameReadSize));
static_assert(codec::takesBlock(CommandCode::SetCompanyName, kCompanyNameBlockSize, true));

// Also the number of bytes one character takes in each band, because a bitmap byte holds one
// column of eight rows. A full glyph is therefore two runs of kCell bytes, upper band first.
constexpr int kCell = 6;            // columns per field byte
// The cell is 16 rows high in two bands of eight. Starting at row 4 leaves rows 0 to 3 blank, and
// ending at row 12 leaves rows 13 to 15 blank.
constexpr int kGlyphTop = 4;        // display rows of the glyph table
constexpr int kGlyphRows = 9;       // 4 to 12
// Upper bound for L in RenderNameBitmap, which returns without writing when a caller asks for
// more.
constexpr int kMaxFieldLength = 21; // the company name's 20 bytes and one to spare

// Our glyphs, one row of columns 1–5 per display row 4–12 (column 0 is the gap
// between characters).
using GlyphArt = std::array<const char *, kGlyphRows>;
// Entry i draws the character with code 0x20 + i, so the order of the rows is the lookup key and
// an entry must not be moved or dropped. A missing entry or display row would leave a null
// pointer, which building the constexpr kTable would read, so the build would fail.
constexpr std::array<GlyphArt, 95> kGlyphArt = {{
    {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "....."}, // space
    {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}, // !
    {".#.#.", ".#.#.", ".#.#.", ".....", ".....", ".....", ".....", ".....", "....."}, // "
    {".#.#.", ".#.#.", "#####", ".#.#.", ".#.#.", ".#.#.", "#####", ".#.#.", ".#.#."}, // #
    {"..#..", ".####", "#.#..", "#.#..", ".###.", "..#.#", "..#.#", "####.", "..#.."}, // $
    {"##...", "##..#", "...#.", "..#..", "..#..", ".#...", "#....", "#..##", "...##"}, // %
    {".##..", "#..#.", "#..#.", ".##..", ".#...", "#.#.#", "#..#.", "#..#.", ".##.#"}, // &
    {"..#..", "..#..", ".#...", ".....", ".....", ".....", ".....", ".....", "....."}, // '
    {"...#.", "..#..", ".#...", ".#...", ".#...", ".#...", ".#...", "..#..", "...#."}, // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "...#.", "...#.", "..#..", ".#..."}, // )
    {".....", ".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", ".....", "....."}, // *
    {".....", ".....", "..#..", "..#..", "#####", "..#..", "..#..", ".....", "....."}, // +
    {".....", ".....", ".....", ".....", ".....", ".....", ".##..", ".##..", ".#..."}, // ,
    {".....", ".....", ".....", ".....", ".###.", ".....", ".....", ".....", "....."}, // -
    {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}, // .
    {"....#", "....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#....", "#...."}, // /
    {".##..", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", "#..#.", ".##.."}, // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, // 1
    {".##..", "#..#.", "...#.", "...#.", "..#..", ".#...", "#....", "#....", "####."}, // 2
    {".##..", "#..#.", "...#.", "...#.", ".##..", "...#.", "...#.", "#..#.", ".##.."}, // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#..#.", "####.", "...#.", "...#.", "...#."}, // 4
    {"####.", "#....", "#....", "###..", "...#.", "...#.", "...#.", "#..#.", ".##.."}, // 5
    {".##..", "#..#.", "#....", "#....", "###..", "#..#.", "#..#.", "#..#.", ".##.."}, // 6
    {"####.", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", ".#...", ".#..."}, // 7
    {".##..", "#..#.", "#..#.", "#..#.", ".##..", "#..#.", "#..#.", "#..#.", ".##.."}, // 8
    {".##..", "#..#.", "#..#.", "#..#.", ".###.", "...#.", "...#.", "#..#.", ".##.."}, // 9
    {".....", ".....", ".##..", ".##..", ".....", ".....", ".....", ".##..", ".##.."}, // :
    {".....", ".....", ".##..", ".##..", ".....", ".....", ".##..", ".##..", ".#..."}, // ;
    {".....", "...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#.", "....."}, // <
    {".....", ".....", ".....", "#####", ".....", "#####", ".....", ".....", "....."}, // =
    {".....", ".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#...", "....."}, // >
    {".###.", "#...#", "....#", "...#.", "..#..", "..#..", "..#..", ".....", "..#.."}, // ?
    {".###.", "#...#", "#.###", "#.#.#", "#.#.#", "#.###", "#....", "#...#", ".###."}, // @
    {"..#..", "..#..", ".#.#.", ".#.#.", ".#.#.", "#...#", "#####", "#...#", "#...#"}, // A
    {"####.", "#...#", "#...#", "#...#", "####.", "#...#", "#...#", "#...#", "####."}, // B
    {".###.", "#...#", "#....", "#....", "#....", "#....", "#....", "#...#", ".###."}, // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#...#", "#...#", "#..#.", "###.."}, // D
    {"#####", "#....", "#....", "#....", "####.", "#....", "#....", "#....", "#####"}, // E
    {"#####", "#....", "#....", "#....", "####.", "#....", "#....", "#....", "#...."}, // F
    {".###.", "#...#", "#....", "#....", "#.###", "#...#", "#...#", "#...#", ".###."}, // G
    {"#...#", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#"}, // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}, // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}, // J
    {"#...#", "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#", "#...#"}, // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#....", "#....", "#####"}, // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#", "#...#", "#...#"}, // M
    {"#...#", "#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#", "#...#"}, // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // O
    {"####.", "#...#", "#...#", "#...#", "####.", "#....", "#....", "#....", "#...."}, // P
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}, // Q
    {"####.", "#...#", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", "#...#"}, // R
    {".###.", "#...#", "#....", "#....", ".###.", "....#", "....#", "#...#", ".###."}, // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", ".#.#.", "..#.."}, // V
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}, // W
    {"#...#", "#...#", ".#.#.", ".#.#.", "..#..", ".#.#.", ".#.#.", "#...#", "#...#"}, // X
    {"#...#", "#...#", ".#.#.", ".#.#.", "..#..", "..#..", "..#..", "..#..", "..#.."}, // Y
    {"#####", "....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#....", "#####"}, // Z
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."}, // [
    {"#....", "#....", ".#...", ".#...", "..#..", "...#.", "...#.", "....#", "....#"}, // backslash
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."}, // ]
    {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", ".....", ".....", "....."}, // ^
    {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "#####"}, // _
    {".#...", "..#..", ".....", ".....", ".....", ".....", ".....", ".....", "....."}, // `
    {".....", ".....", ".....", ".###.", "....#", ".####", "#...#", "#..##", ".##.#"}, // a
    {"#....", "#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", "####."}, // b
    {".....", ".....", ".....", ".###.", "#...#", "#....", "#....", "#...#", ".###."}, // c
    {"....#", "....#", "....#", ".####", "#...#", "#...#", "#...#", "#...#", ".####"}, // d
    {".....", ".....", ".....", ".###.", "#...#", "#####", "#....", "#...#", ".###."}, // e
    {"..##.", ".#..#", ".#...", "####.", ".#...", ".#...", ".#...", ".#...", ".#..."}, // f
    {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}, // g
    {"#....", "#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#", "#...#"}, // h
    {".....", "..#..", ".....", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}, // i
    {".....", "...#.", ".....", "..##.", "...#.", "...#.", "...#.", "#..#.", ".##.."}, // j
    {"#....", "#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}, // k
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}, // l
    {".....", ".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}, // m
    {".....", ".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", "#...#"}, // n
    {".....", ".....", ".....", ".###.", "#...#", "#...#", "#...#", "#...#", ".###."}, // o
    {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}, // p
    {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}, // q
    {".....", ".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", "#...."}, // r
    {".....", ".....", ".....", ".####", "#....", ".###.", "....#", "....#", "####."}, // s
    {".#...", ".#...", ".#...", "####.", ".#...", ".#...", ".#...", ".#..#", "..##."}, // t
    {".....", ".....", ".....", "#...#", "#...#", "#...#", "#...#", "#..##", ".##.#"}, // u
    {".....", ".....", ".....", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}, // v
    {".....", ".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}, // w
    {".....", ".....", ".....", "#...#", ".#.#.", "..#..", "..#..", ".#.#.", "#...#"}, // x
    {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}, // y
    {".....", ".....", ".....", "#####", "...#.", "..#..", ".#...", "#....", "#####"}, // z
    {"...#.", "..#..", "..#..", "..#..", ".#...", "..#..", "..#..", "..#..", "...#."}, // {
    {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, // |
    {".#...", "..#..", "..#..", "..#..", "...#.", "..#..", "..#..", "..#..", ".#..."}, // }
    {".....", ".....", ".....", ".#...", "#.#.#", "...#.", ".....", ".....", "....."}, // ~
}};

// Packs one drawing into 12 bytes: bytes 0 to 5 are columns 0 to 5 of display rows 0 to 7, bytes 6
// to 11 the same columns of rows 8 to 15. Within a byte the lowest bit is the topmost row. For
// '1', the full stroke in column 3 covers rows 4 to 7, giving 0xF0 in byte 3, and rows 8 to 12,
// giving 0x1F in byte 9.
constexpr AsciiGlyph glyphBytes(const GlyphArt &art)
{
    // The zero start matters: pixels are only ORed in below, and bytes 0 and 6, the gap column,
    // are never written.
    AsciiGlyph g{};
    for (int r = 0; r < kGlyphRows; ++r) {
        const int row = kGlyphTop + r;
        for (int c = 0; c < 5; ++c) {
            // Only '#' sets a pixel; whatever else stands in a drawing counts as blank.
            if (art[r][c] != '#')
                continue;
            // Shifted by one because the drawings leave out the gap column: drawing column 0 lands
            // in byte 1 or 7, drawing column 4 in byte 5 or 11.
            const int column = c + 1;
            // Row 8 is the first row of the lower band, so its bit starts again at 0. Row 7 sets
            // 0x80 in the upper byte, row 8 sets 0x01 in the byte six places further on.
            if (row < 8)
                g[column] = uint8_t(g[column] | (1u << row));
            else
                g[6 + column] = uint8_t(g[6 + column] | (1u << (row - 8)));
        }
    }
    return g;
}

constexpr std::array<AsciiGlyph, 95> buildTable()
{
    std::array<AsciiGlyph, 95> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = glyphBytes(kGlyphArt[i]);
    return t;
}

// Evaluated by the compiler, which lets the assertions below compare finished bytes and turns a
// slip in those drawings into a build error.
constexpr std::array<AsciiGlyph, 95> kTable = buildTable();

// The entries the terminal's documentation gives byte for byte.
static_assert(kTable[' ' - 0x20] == AsciiGlyph{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
// The dot fills rows 11 and 12, which are bits 3 and 4 of the lower band, hence 0x18 in bytes 8
// and 9 for columns 2 and 3.
static_assert(kTable['.' - 0x20] == AsciiGlyph{0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0x18, 0, 0});
static_assert(kTable['0' - 0x20] == AsciiGlyph{0, 0xE0, 0x10, 0x10, 0xE0, 0, 0, 0x0F, 0x10, 0x10, 0x0F, 0});
static_assert(kTable['1' - 0x20] == AsciiGlyph{0, 0, 0x20, 0xF0, 0, 0, 0, 0, 0, 0x1F, 0, 0});
static_assert(kTable['A' - 0x20] == AsciiGlyph{0, 0, 0xC0, 0x30, 0xC0, 0, 0, 0x1E, 0x05, 0x04, 0x05, 0x1E});
static_assert(kTable['B' - 0x20] == AsciiGlyph{0, 0xF0, 0x10, 0x10, 0x10, 0xE0, 0, 0x1F, 0x11, 0x11, 0x11, 0x0E});

// RenderNameBitmap assigns glyphs from either table to one variable and copies both with the same
// split into bands, so the two types have to stay identical.
static_assert(std::is_same_v<glyphs1254::GlyphBytes, AsciiGlyph>);

// The range matches the 95 table entries exactly: b - 0x20 runs from 0 to 94. 0x7F is left out
// because it has no entry.
bool printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// The name field of a received block: bytes up to the first zero, at most all of them.
QString nameOfField(const uint8_t *bytes, int size)
{
    // The search is bounded by size because a field that is filled completely has no terminating
    // zero. The bytes 'A', 'B', 0 give a length of 2, and a leading zero gives an empty name.
    // Padding spaces before the zero are not trimmed here.
    const void *zero = std::memchr(bytes, 0, std::size_t(size));
    const int n = zero ? int(static_cast<const uint8_t *>(zero) - bytes) : size;
    return fromCodePage(QByteArray(reinterpret_cast<const char *>(bytes), n));
}

} // namespace

// The table other files can use. Its initialiser is a constant expression, so it is filled before
// any dynamic initialisation runs.
const std::array<AsciiGlyph, 95> AsciiGlyphTable = kTable;

// Writes text as a space-padded field of L bytes plus a zero byte, and its picture as two bands of
// 6 * L columns. The caller must supply L + 1 bytes for field and 12 * L for bitmap: 17 and 192
// for a user name of 16. An L out of range leaves both buffers untouched. SetUsbEnrollData uses
// the same layout to cut single glyphs out of the bitmap.
void RenderNameBitmap(const QString &text, int L, uint8_t *field, uint8_t *bitmap)
{
    if (L < 1 || L > kMaxFieldLength)
        return;
    const int width = kCell * L;
    std::memset(field, ' ', std::size_t(L));
    field[L] = 0;
    std::memset(bitmap, 0, std::size_t(2 * width));

    // Whole characters only: one that does not fit ends the text. The bytes of a
    // character that takes two of them show no glyph: they are not characters alone.
    std::vector<bool> insideWide(std::size_t(L), false);
    // Counts bytes, not characters, since a character may take more than one byte of the field.
    int at = 0;
    for (const CodePageCharacter &c : toCodePageCharacters(text)) {
        const int n = int(c.bytes.size());
        // With L = 16 and 15 bytes used, a two-byte character does not fit: it is dropped with
        // everything after it, and the last byte stays a space. Copying half of it would leave a
        // byte that reads back as something else.
        if (at + n > L)
            break;
        std::memcpy(field + at, c.bytes.constData(), std::size_t(n));
        // The n > 1 test leaves single-byte characters unmarked, so they get their glyph below.
        for (int i = 0; i < n && n > 1; ++i)
            insideWide[std::size_t(at + i)] = true;
        at += n;
    }
    // A zero that came from the text would end the name early when nameOfField or GetUsbEnrollData
    // reads it back. The terminator at field[L] lies outside this loop and is kept.
    for (int i = 0; i < L; ++i)
        if (field[i] == 0)
            field[i] = ' ';

    // Our own glyph over every byte we have one for; the upper half is windows-1254's.
    const bool upperHalf = codePageIsWindows1254();
    // Works on the finished field, so padding is looked up like any other byte. A byte skipped
    // here keeps the blank cell from the memset: parts of wide characters, control codes, 0x7F,
    // and the upper half under another code page.
    for (int i = 0; i < L; ++i) {
        const uint8_t b = field[i];
        if (insideWide[std::size_t(i)])
            continue;
        AsciiGlyph g;
        if (printable(b))
            g = AsciiGlyphTable[b - 0x20];
        else if (b >= glyphs1254::kFirstByte && upperHalf)
            g = glyphs1254::glyphOf(b);
        else
            continue;
        // The halves of a glyph are not adjacent in the bitmap. With L = 16, character 2 has its
        // upper half at bytes 12 to 17 and its lower half at 96 + 12, bytes 108 to 113.
        std::memcpy(bitmap + kCell * i, g.data(), kCell);
        std::memcpy(bitmap + width + kCell * i, g.data() + kCell, kCell);
    }
}

// The first and fourth parameters are ignored. The enroll number travels in the command itself,
// and lpszUserName is assigned only once the whole block has arrived, so a failure before that
// leaves the caller's string unchanged.
bool VORDEK::GetUserName(int32_t /*DeviceKind*/, int32_t dwMachineNumber, int32_t dwEnrollNumber,
                         int32_t /*dwEMachineNumber*/, QString &lpszUserName)
{
    if (!checkMachineNumber(dwMachineNumber) || !checkRange(dwEnrollNumber, 1, 99999999))
        return false;
    Exchange x(dwMachineNumber);
    std::array<uint8_t, kUserNameReadSize> block{};
    // The order is the protocol: command, then an accepted reply, then the data. The && chain
    // stops at the first step that fails.
    if (!(x.command(CommandCode::GetUserName, 0, dwEnrollNumber) && x.replyOk()
          && x.readData(block.data(), kUserNameReadSize)))
        return false;
    lpszUserName = nameOfField(block.data(), kUserNameReadSize);
    return x.succeed();
}

bool VORDEK::SetUserName(int32_t /*DeviceKind*/, int32_t dwMachineNumber, int32_t dwEnrollNumber,
                         int32_t /*dwEMachineNumber*/, const QString &lpszUserName)
{
    if (!checkMachineNumber(dwMachineNumber) || !checkRange(dwEnrollNumber, 1, 99999999))
        return false;
    Exchange x(dwMachineNumber);
    // Zero-filled so that the bytes not set below go out as zeros.
    std::array<uint8_t, kUserNameBlockSize> block{};
    putU32(block.data(), uint32_t(dwEnrollNumber));
    // An empty name skips rendering, so field and bitmap are sent as zeros rather than as padding
    // spaces. Otherwise the field with its terminator takes bytes 4 to 20, byte 21 stays zero and
    // the bitmap starts at 22.
    if (!lpszUserName.isEmpty())
        RenderNameBitmap(lpszUserName, kUserNameLength, block.data() + 4, block.data() + 22);
    // Unlike the read, the block follows the command at once and the reply is tested only after
    // it.
    return x.command(CommandCode::SetUserName) && x.sendDataEx(block.data(), kUserNameBlockSize) && x.replyOk()
           && x.succeed();
}

// Same sequence as GetUserName, without a number in the command. The caller's string is likewise
// untouched until the block has been read.
bool VORDEK::GetCompanyName(int32_t dwMachineNumber, QString &dwCompanyName)
{
    if (!checkMachineNumber(dwMachineNumber))
        return false;
    Exchange x(dwMachineNumber);
    std::array<uint8_t, kCompanyNameReadSize> block{};
    if (!(x.command(CommandCode::GetCompanyName) && x.replyOk() && x.readData(block.data(), kCompanyNameReadSize)))
        return false;
    dwCompanyName = nameOfField(block.data(), kCompanyNameReadSize);
    return x.succeed();
}

bool VORDEK::SetCompanyName(int32_t dwMachineNumber, int32_t vKind, const QString &dwCompanyName)
{
    // Both checks come before the Exchange is created, so a bad machine number or kind never
    // reaches it.
    if (!checkMachineNumber(dwMachineNumber) || !checkRange(vKind, 0, 1))
        return false;
    Exchange x(dwMachineNumber);
    std::array<uint8_t, kCompanyNameBlockSize> block{};
    putU16(block.data(), uint16_t(vKind));
    // With kind 0 the name is ignored, even when one is given, and the block carries nothing but
    // zeros. Only kind 1 needs a name.
    if (vKind == 1) {
        if (dwCompanyName.isEmpty())
            return x.fail(LastError::BadArgument); // after the select, as the terminal's callers expect
        // The field starts right after the two-byte kind. For the 20-byte name it and its
        // terminator take bytes 2 to 22, byte 23 stays zero and the bitmap starts at 24.
        RenderNameBitmap(dwCompanyName, kCompanyNameLength, block.data() + 2, block.data() + 24);
    }
    return x.command(CommandCode::SetCompanyName) && x.sendDataEx(block.data(), kCompanyNameBlockSize) && x.replyOk()
           && x.succeed();
}

} // namespace vordek
