/*
 * Draws with Painter into small in-memory bitmaps and reads single pixels back to check what was
 * painted. Each test makes its own ImageContext and finishes drawing before it calls makeImage(),
 * so no drawing state passes between tests. Flat fills are compared exactly, while gradients,
 * blurred shadows, layer alpha and text get tolerances.
 */
#include "platform/kit/graphics/Painter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/kit/graphics/ImageContext.h"

namespace kit {
namespace {

Rgba8 red{255, 0, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};

TEST(PainterTest, FillsStrokesAndClips) {
    ImageContext ctx(Size{20, 20});
    Painter& p = ctx.painter();
    p.fillRect(Rect(0, 0, 10, 10), Color::red());
    p.save();
    p.clipTo(Rect(10, 10, 5, 5));
    // The fill covers the whole canvas, so only the clip, 10 to 15 on both axes, keeps (16, 16)
    // empty.
    p.fillRect(Rect(0, 0, 20, 20), Color::blue());
    p.restore();
    // The half-pixel origin makes the 1-wide left edge cover column 0 exactly, hence full alpha;
    // on a whole coordinate it would straddle two columns. It also lies outside the clip, so it
    // needs the restore() above.
    p.strokeRect(Rect(0.5, 15.5, 4, 4), Color::black(), 1);
    auto img = ctx.makeImage();
    EXPECT_EQ(img->pixel(5, 5), red);
    EXPECT_EQ(img->pixel(12, 12), blue);
    EXPECT_EQ(img->pixel(16, 16), none) << "outside the clip";
    EXPECT_EQ(img->pixel(0, 17).a, 255) << "stroke";
    EXPECT_EQ(img->pixel(2, 17), none) << "inside the stroke";
}

TEST(PainterTest, RoundedRectsPathsArcsAndGradients) {
    ImageContext ctx(Size{40, 40});
    Painter& p = ctx.painter();
    p.fillPath(Path::roundedRect(Rect(0, 0, 20, 20), 8), Color::red());
    Path wedge;
    wedge.moveTo({30, 30}).arc({30, 30}, 10, 0, M_PI / 2).close();
    p.fillPath(wedge, Color::blue());
    p.fillLinearGradient(Path::rect(Rect(20, 0, 20, 20)), {0, 0}, {0, 20},
                         {{0, Color::white()}, {1, Color::black()}});
    auto img = ctx.makeImage();
    EXPECT_EQ(img->pixel(0, 0), none) << "the rounded corner is cut";
    EXPECT_EQ(img->pixel(10, 10), red);
    EXPECT_EQ(img->pixel(34, 34), blue) << "quarter below-right of the centre (angles grow downwards)";
    EXPECT_EQ(img->pixel(26, 26), none) << "the other quarters stay empty";
    // Row 1 has its centre at 1.5 of 20, so about 255 * 0.925 = 236; row 18 gives about 19.
    EXPECT_GT(img->pixel(30, 1).r, 230);
    EXPECT_LT(img->pixel(30, 18).r, 30);
}

TEST(PainterTest, TransformsApplyToEverything) {
    ImageContext ctx(Size{40, 40}, 2);
    Painter& p = ctx.painter();
    p.translate(20, 20);
    p.rotate(M_PI / 2);
    p.fillRect(Rect(0, -2, 15, 4), Color::red());  // points along +x, drawn along +y
    auto t = p.transform();
    EXPECT_NEAR(t.tx, 40, 1e-9) << "device pixels at scale 2";
    auto img = ctx.makeImage();
    // Rotated, the bar covers device x 36 to 44 and y 40 to 70. Without the rotation it would
    // cover (60, 40) instead.
    EXPECT_EQ(img->pixel(40, 60), red);
    EXPECT_EQ(img->pixel(60, 40), none);
}

TEST(PainterTest, LayersApplyAlphaAndShadows) {
    ImageContext ctx(Size{60, 30});
    Painter& p = ctx.painter();
    p.beginTransparencyLayer(0.5);
    p.fillRect(Rect(0, 0, 10, 10), Color::red());
    p.fillRect(Rect(5, 0, 10, 10), Color::red());  // overlap composited once: still half
    p.endTransparencyLayer();
    p.beginShadow(Color::black().withAlpha(1), Size{6, 6}, 2);
    p.fillRect(Rect(30, 5, 10, 10), Color::blue());
    p.endShadow();
    auto img = ctx.makeImage();
    // Blending the two fills separately would give about 191 in the overlap.
    EXPECT_NEAR(img->pixel(7, 5).a, 128, 2);
    EXPECT_EQ(img->pixel(35, 10), blue) << "content over its shadow";
    // The shadow spans x 36 to 46 and y 11 to 21, so this pixel is clear of the blue square.
    EXPECT_GT(img->pixel(43, 18).a, 100) << "shadow, offset down-right";
    EXPECT_EQ(img->pixel(27, 2).a, 0) << "no shadow up-left";
}

TEST(PainterTest, DrawsTextWithAlignment) {
    TextStyle style;
    style.font = Font::system(14);
    style.color = Color::black();
    style.alignment = TextAlignment::Right;
    ImageContext ctx(Size{200, 30});
    const Size s = ctx.painter().drawText("右对齐", Rect(0, 0, 200, 30), style, true);
    auto img = ctx.makeImage();
    // Starts at the right edge, so a blank image leaves 200 and fails the check below for text
    // wider than 2.
    int minX = 200;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (img->pixel(x, y).a > 40) minX = std::min(minX, x);
    EXPECT_NEAR(minX, 200 - s.width, 2) << "right aligned";
}

}  // namespace
}  // namespace kit
