#pragma once
// A 5 x 7 pixel font for the relay's test picture: digits, upper-case letters
// (lower case is drawn upper case) and a few signs. Other characters are drawn
// as "?".

#include <cstdint>

namespace sim {

struct BitmapFont {
    static constexpr int kWidth = 5;
    static constexpr int kHeight = 7;
    // Row `row` (0 = top) of the glyph: bit 4 is the leftmost pixel.
    static uint8_t row(char c, int row);
};

}  // namespace sim
