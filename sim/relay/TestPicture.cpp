/*
 * Draws numbered test pictures into 4:2:0 planes owned by the caller and can turn one into RGB.
 * Colours start as RGB, become YUV in fromRgb and are laid down as rectangles by fill, which
 * rounds to even coordinates so that luma and chroma cover the same area. render paints from back
 * to front: bars, bottom strip, box, then the caption band, whose glyphs go into luma alone. rgb
 * renders into planes of its own and converts those, so both outputs share one drawing path. No
 * drawing call changes the object.
 */
#include "sim/relay/TestPicture.h"

#include <algorithm>
#include <cstdio>

#include "sim/relay/BitmapFont.h"

namespace sim {
namespace {

int even(int v) { return v & ~1; }

uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

TestPicture::TestPicture(std::string label, int width, int height)
    : label_(std::move(label)), width_(std::max(2, even(width))), height_(std::max(2, even(height))) {}

// Grey input gives u = v = 128, because the factors of each chroma row add up to zero. White
// becomes y = ((220 * 255 + 128) >> 8) + 16 = 235.
TestPicture::Yuv TestPicture::fromRgb(int r, int g, int b) {
    // BT.601, limited range: what a decoder's default conversion assumes.
    return Yuv{clampByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
               clampByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
               clampByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

void TestPicture::fill(uint8_t* const planes[3], const int strides[3], int x0, int y0, int x1, int y1,
                       Yuv c) const {
    // Rounding comes before clamping; as width_ and height_ are even, the corners stay even and
    // the halved chroma box matches the luma one. An area wholly outside the picture collapses to
    // nothing.
    x0 = std::clamp(even(x0), 0, width_);
    x1 = std::clamp(even(x1), 0, width_);
    y0 = std::clamp(even(y0), 0, height_);
    y1 = std::clamp(even(y1), 0, height_);
    if (x1 <= x0 || y1 <= y0) return;
    for (int y = y0; y < y1; ++y) std::fill_n(planes[0] + y * strides[0] + x0, x1 - x0, c.y);
    for (int y = y0 / 2; y < y1 / 2; ++y) {
        std::fill_n(planes[1] + y * strides[1] + x0 / 2, (x1 - x0) / 2, c.u);
        std::fill_n(planes[2] + y * strides[2] + x0 / 2, (x1 - x0) / 2, c.v);
    }
}

std::string TestPicture::caption(uint32_t frame) const {
    char counter[32];
    std::snprintf(counter, sizeof(counter), "  #%06u", frame);
    return label_ + counter;
}

void TestPicture::render(uint32_t frame, uint8_t* const planes[3], const int strides[3]) const {
    // Colour bars.
    static const int kBars[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                    {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {16, 16, 16}};
    // A bar ends where the next begins, as both edges come from one formula: at width 100 the
    // first edges are 0, 12, 25 and 37, which fill rounds to 0, 12, 24 and 36.
    for (int i = 0; i < 8; ++i) {
        fill(planes, strides, width_ * i / 8, 0, width_ * (i + 1) / 8, height_, fromRgb(kBars[i][0], kBars[i][1], kBars[i][2]));
    }
    // A dark strip along the bottom with a white box sliding across it.
    int strip = std::max(4, even(height_ / 4));
    fill(planes, strides, 0, height_ - strip, width_, height_, fromRgb(40, 40, 40));
    int box = std::max(2, even(strip * 2 / 3));
    int travel = std::max(2, width_ - box);
    int step = std::max(2, even(width_ / 96));
    // At 640 x 360 the strip is 90, the box 60, the travel 580 and the step 6, so frame 100 gives
    // x = 600 % 580 = 20. The 64-bit product keeps large frame numbers from wrapping.
    int x = even(static_cast<int>((uint64_t(frame) * uint64_t(step)) % uint64_t(travel)));
    fill(planes, strides, x, height_ - strip + (strip - box) / 2, x + box, height_ - strip + (strip - box) / 2 + box,
         fromRgb(235, 235, 235));

    // Caption band: white text on black (luma only, chroma stays neutral).
    int scale = std::max(1, height_ / 144);
    int pad = 2 * scale;
    int band = even(BitmapFont::kHeight * scale + 2 * pad + 1);
    fill(planes, strides, 0, 0, width_, std::min(band, height_), fromRgb(0, 0, 0));
    std::string text = caption(frame);
    const uint8_t ink = fromRgb(255, 255, 255).y;
    int advance = (BitmapFont::kWidth + 1) * scale;
    for (size_t i = 0; i < text.size(); ++i) {
        int gx = pad + static_cast<int>(i) * advance;
        // Stops at the first glyph that would not fit whole, so the fill_n below stays inside the
        // row.
        if (gx + BitmapFont::kWidth * scale > width_) break;
        for (int row = 0; row < BitmapFont::kHeight; ++row) {
            uint8_t bits = BitmapFont::row(text[i], row);
            for (int col = 0; col < BitmapFont::kWidth; ++col) {
                if (!(bits & (1 << (BitmapFont::kWidth - 1 - col)))) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    int py = pad + row * scale + dy;
                    if (py >= height_) continue;
                    std::fill_n(planes[0] + py * strides[0] + gx + col * scale, scale, ink);
                }
            }
        }
    }
}

std::vector<uint8_t> TestPicture::rgb(uint32_t frame) const {
    std::vector<uint8_t> y(size_t(width_) * height_), u(size_t(width_ / 2) * (height_ / 2)),
        v(size_t(width_ / 2) * (height_ / 2));
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    int strides[3] = {width_, width_ / 2, width_ / 2};
    render(frame, planes, strides);
    // Back through the same limited-range BT.601, as a player converts 4:2:0 video
    // (16.16 fixed point).
    std::vector<uint8_t> out(size_t(width_) * height_ * 3);
    for (int row = 0; row < height_; ++row) {
        const uint8_t* ys = y.data() + size_t(row) * width_;
        const uint8_t* us = u.data() + size_t(row / 2) * (width_ / 2);
        const uint8_t* vs = v.data() + size_t(row / 2) * (width_ / 2);
        uint8_t* px = out.data() + size_t(row) * width_ * 3;
        // Each 2 x 2 block of pixels shares one chroma sample, without smoothing. White comes back
        // as (76309 * 219 + 32768) >> 16 = 255.
        for (int col = 0; col < width_; ++col, px += 3) {
            const int luma = 76309 * (ys[col] - 16);
            const int cb = us[col / 2] - 128, cr = vs[col / 2] - 128;
            px[0] = clampByte((luma + 104597 * cr + 32768) >> 16);
            px[1] = clampByte((luma - 25675 * cb - 53279 * cr + 32768) >> 16);
            px[2] = clampByte((luma + 132201 * cb + 32768) >> 16);
        }
    }
    return out;
}

}  // namespace sim
