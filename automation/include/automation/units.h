#pragma once
// The two units that control settings arrive in: colour integers in blue-green-red order
// (red in the low byte; 16108205 is RGB 173, 202, 245) and lengths in twips.
#include <cstdint>

namespace automation {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// Only the low 24 bits are a colour; the high byte (system colour flags) is ignored.
constexpr Rgb rgbOfOleColor(uint32_t value)
{
    return Rgb{uint8_t(value & 0xFFu), uint8_t((value >> 8) & 0xFFu), uint8_t((value >> 16) & 0xFFu)};
}

inline constexpr int twipsPerPixel = 15;
constexpr int twips(int value) { return value / twipsPerPixel; }

} // namespace automation
