#pragma once
#include <automation/units.h>

#include <QColor>
#include <QRect>

#include <cstdint>

namespace talvor::ui {

// Colour integers as the window settings give them: blue-green-red, red in the low byte
// (16108205 is RGB 173, 202, 245).
inline QColor oleColor(uint32_t value)
{
    const automation::Rgb c = automation::rgbOfOleColor(value);
    return QColor(c.red, c.green, c.blue);
}

inline constexpr uint32_t oleLightBlue = 16108205;
inline constexpr uint32_t oleWhite = 16777215;

// Window geometry given in twips: 15 twips to the pixel.
using automation::twips;
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

} // namespace talvor::ui
