#pragma once
// The moving test picture a simulated camera streams: colour bars, a box that
// slides along the bottom, and a black band at the top with the camera's label
// and the frame counter, so a person watching sees that the stream is live.
//
// Pictures are drawn straight into 4:2:0 planes (the encoder's input); rgb()
// gives the same picture converted to packed RGB24 the way a player shows it,
// for comparisons with decoded pictures. Sizes are rounded down to even.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class TestPicture {
public:
    TestPicture(std::string label, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Draws picture number `frame` into Y, U and V planes with the given strides.
    void render(uint32_t frame, uint8_t* const planes[3], const int strides[3]) const;
    // Picture `frame` as rows of width * 3 bytes (red, green, blue).
    std::vector<uint8_t> rgb(uint32_t frame) const;
    // The text of the top band for picture `frame`.
    std::string caption(uint32_t frame) const;

private:
    struct Yuv {
        uint8_t y, u, v;
    };
    static Yuv fromRgb(int r, int g, int b);
    void fill(uint8_t* const planes[3], const int strides[3], int x0, int y0, int x1, int y1, Yuv c) const;

    std::string label_;
    int width_;
    int height_;
};

}  // namespace sim
