#pragma once
// Between the names family and its renderer (vordek_names, the one piece that links Qt
// Gui). vordek loads the renderer with dlopen the first time a name has characters that
// need drawing, so hosts that never draw (talvor-cli writing plain names) load no display
// library. Both sides are built together; the entry points are looked up by these names.
#include <cstdint>

namespace vordek {

inline constexpr int kNameSurfaceWidth = 128;
inline constexpr int kNameSurfaceHeight = 16;

// One character in its own cell: `width` columns from `x`, nothing drawn outside them.
struct NameCell {
    const char16_t *text = nullptr; // one code point, UTF-16
    int length = 0;
    int x = 0;
    int width = 0;
    bool wide = false; // the wide font, else the narrow one
};

// Draws the cells in pure red and sets mask[row * kNameSurfaceWidth + column] to 1 for
// every pixel that is exactly pure red, 0 for the others. False (mask untouched, a
// warning printed once) when it cannot draw: no QGuiApplication, or a font missing.
using PaintNameCells = bool (*)(const NameCell *cells, int count, uint8_t *mask);
inline constexpr char kPaintNameCellsSymbol[] = "vordek_names_paint";

// Creates a QGuiApplication (returned as a QCoreApplication *) from argc/argv, which
// must outlive it.
using CreateNameApplication = void *(*)(int *argc, char **argv);
inline constexpr char kCreateNameApplicationSymbol[] = "vordek_names_create_application";

} // namespace vordek
