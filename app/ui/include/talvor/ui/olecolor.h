#pragma once
#include <QColor>

#include <cstdint>

namespace talvor::ui {

// Colour integers as the window settings give them: blue-green-red, red in the low byte
// (16108205 is RGB 173, 202, 245).
inline QColor oleColor(uint32_t value)
{
    return QColor(int(value & 0xFFu), int((value >> 8) & 0xFFu), int((value >> 16) & 0xFFu));
}

inline constexpr uint32_t oleLightBlue = 16108205;
inline constexpr uint32_t oleWhite = 16777215;

// Window geometry given in twips: 15 twips to the pixel.
inline constexpr int twips(int value) { return value / 15; }

} // namespace talvor::ui
