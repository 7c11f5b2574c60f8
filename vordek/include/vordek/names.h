#pragma once
// User and company names: the blocks a terminal receives and the bitmap of a name in the
// terminal's display layout. A name field of L bytes is 6 × L columns of 16 display rows,
// two bands of 6 × L bytes (band 0 first); byte c of a band is column c, bit 0 its top
// row; band 0 holds display rows 0–7, band 1 rows 8–15.
#include "vordek/vordek_export.h"

#include <QString>

#include <array>
#include <cstdint>

namespace vordek {

inline constexpr int kUserNameLength = 16;
inline constexpr int kCompanyNameLength = 20;
inline constexpr int kUserNameBlockSize = 214;    // enroll number, field, 2 zero, two bands of 96
inline constexpr int kCompanyNameBlockSize = 264; // vKind, field, 2 zero, two bands of 120
inline constexpr int kUserNameReadSize = 18;      // the stored field and its two trailing bytes
inline constexpr int kCompanyNameReadSize = 22;

// The terminal's own glyphs for 0x20 to 0x7E (entry = character − 0x20): bytes 0–5 are
// band-0 columns, 6–11 band-1 columns; every glyph lies in display rows 4 to 12.
using AsciiGlyph = std::array<uint8_t, 12>;
extern VORDEK_EXPORT const std::array<AsciiGlyph, 95> AsciiGlyphTable;

// Writes the L-byte field in the process code page (spaces after the text, then one zero
// byte: `field` holds L + 1 bytes) and the 12 × L-byte bitmap, drawn from our own glyphs
// with no font: each byte of the field is one 6-column cell, printable ASCII from the
// table above, 0x80–0xFF from our windows-1254 glyphs while that is the process code page.
// Other bytes, and both bytes of a two-byte character, are blank cells. L is 1 to 21.
VORDEK_EXPORT void RenderNameBitmap(const QString &text, int L, uint8_t *field, uint8_t *bitmap);

} // namespace vordek
