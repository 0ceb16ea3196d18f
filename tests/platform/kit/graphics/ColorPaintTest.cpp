// Colours as the screens give them reach the picture's bytes unchanged:
// components over 255, white with alpha and the named colours, painted on a
// transparent picture, over white, and read back through a PNG file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/ImageContext.h"
#include "tests/support/TempFolder.h"

namespace kit {
namespace {

struct ColorRow {
    // Also the PNG's file name and the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    Color colour;
    Rgba8 onClear;  // straight (not premultiplied) bytes
    Rgba8 onWhite;
};

class ColorPaint : public ::testing::TestWithParam<ColorRow> {};

// The largest difference in a single channel, alpha included, so a tolerance bounds each channel
// on its own.
int distance(Rgba8 a, Rgba8 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

TEST_P(ColorPaint, ReachesThePixelsAsGiven) {
    const auto& row = GetParam();
    ImageContext ctx(Size{4, 2});
    ctx.painter().fillRect(Rect(0, 0, 2, 2), row.colour);
    // White goes down first so that the colour blends with an opaque ground: columns 0 and 1 show
    // it on clear, 2 and 3 over white.
    ctx.painter().fillRect(Rect(2, 0, 2, 2), Color::white());
    ctx.painter().fillRect(Rect(2, 0, 2, 2), row.colour);
    auto img = ctx.makeImage();
    ASSERT_TRUE(img);
    // Half-transparent bytes lose a little to premultiplication, never more.
    const int tolerance = row.onClear.a == 255 || row.onClear.a == 0 ? 0 : 2;
    // Blue 160 at alpha 128 premultiplies to 80 and comes back as 159, hence the tolerance of 2
    // for translucent rows; opaque and clear ones must match exactly.
    EXPECT_LE(distance(img->pixel(0, 0), row.onClear), tolerance)
        << int(img->pixel(0, 0).r) << "," << int(img->pixel(0, 0).g) << "," << int(img->pixel(0, 0).b) << ","
        << int(img->pixel(0, 0).a);
    // One level is allowed for rounding: 40 at half alpha over white is 147.5, which the row gives
    // as 148.
    EXPECT_LE(distance(img->pixel(3, 1), row.onWhite), 1);

    vyrtest::TempFolder folder;
    const std::string path = folder / (std::string(row.name) + ".png");
    ASSERT_TRUE(img->writePNG(path));
    auto back = Image::fromFile(path);
    ASSERT_TRUE(back);
    // Compared with the picture in memory, not with the row, so the file may add no loss of its
    // own.
    EXPECT_LE(distance(back->pixel(0, 0), img->pixel(0, 0)), 0) << "PNG keeps the straight bytes";
    EXPECT_EQ(back->pixel(3, 1), img->pixel(3, 1));
}

// Alpha bytes are the fraction times 255, rounded: 0.3 gives 76.5 and so 77, 0.4 gives 102.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColorPaint,
    ::testing::Values(
        ColorRow{"orange_over_255", Color::rgb255(255, 128, 0), {255, 128, 0, 255}, {255, 128, 0, 255}},
        ColorRow{"grey_background", Color::rgb255(231, 231, 231), {231, 231, 231, 255}, {231, 231, 231, 255}},
        ColorRow{"half_transparent_blue", Color::rgb255(40, 90, 160, 0.5), {40, 90, 160, 128}, {148, 173, 208, 255}},
        ColorRow{"black_with_alpha", Color::white(0, 0.4), {0, 0, 0, 102}, {153, 153, 153, 255}},
        ColorRow{"white_with_alpha", Color::white(1, 0.3), {255, 255, 255, 77}, {255, 255, 255, 255}},
        ColorRow{"clear", Color::clear(), {0, 0, 0, 0}, {255, 255, 255, 255}},
        ColorRow{"gray", Color::gray(), {128, 128, 128, 255}, {128, 128, 128, 255}},
        ColorRow{"light_gray", Color::lightGray(), {170, 170, 170, 255}, {170, 170, 170, 255}},
        ColorRow{"dark_gray", Color::darkGray(), {85, 85, 85, 255}, {85, 85, 85, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kit
