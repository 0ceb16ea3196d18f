/*
 * Checks the image helpers by their pixels: turning pictures upright, stretching, fitting, filling
 * and cropping them, greying or clearing a part, and making images of one colour. The pictures
 * come from two builders. fixture colours each pixel by its position, so colourAt also predicts
 * what an output pixel must be; halves makes red and blue blocks, which row turns into letters to
 * compare with a table. Some helpers count in points and others in pixels, so scale and pixel size
 * are checked along with the colours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/core/BaseUtil.h"
#include "app/base/UIImageColor.h"
#include "app/base/UIImageFixOrientation.h"
#include "platform/kit/ui/Screen.h"

namespace {

using kit::Image;
using kit::ImageOrientation;
using kit::Rgba8;
using kit::Size;
using Fix = UIImageFixOrientation;

// Every pixel of the fixture has its own colour, so a turned, flipped or
// shifted picture shows.
Rgba8 colourAt(int x, int y) {
    // The channels stay within 0 to 255 for x and y up to 3: at (3, 3) they are 190, 230 and 30.
    // In a wider picture the casts wrap round, so colours there need not be unique; the fixture 8
    // pixels wide is checked for size only.
    return {uint8_t(10 + 60 * x), uint8_t(20 + 70 * y), uint8_t(240 - 50 * x - 20 * y), 255};
}

std::shared_ptr<Image> fixture(int width, int height, double scale = 1,
                               ImageOrientation orientation = ImageOrientation::Up) {
    Image::Bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba8 c = colourAt(x, y);
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    // The orientation is set on the finished picture and does not move the stored pixels; it only
    // says how they are to be shown.
    return Image::fromPixels(std::move(pixels), width, height, scale)->withOrientation(orientation, scale);
}

// Blocks of colour: the left half red, the right half blue, `width` x `height` pixels.
std::shared_ptr<Image> halves(int width, int height) {
    Image::Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.insert(pixels.end(), {uint8_t(x < width / 2 ? 255 : 0), 0, uint8_t(x < width / 2 ? 0 : 255), 255});
    return Image::fromPixels(std::move(pixels), width, height, 1);
}

constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
// The colour channels are zero as well, so comparing with it checks more than the alpha.
constexpr Rgba8 kClear{0, 0, 0, 0};

std::string row(const Image& image, int y) {
    std::string out;
    for (int x = 0; x < image.pixelWidth(); ++x) {
        Rgba8 p = image.pixel(x, y);
        // A pixel blended from red and blue becomes '?', so smoothing across the border fails the
        // comparison just as a shifted border does.
        out += p == kRed ? 'R' : p == kBlue ? 'B' : p.a == 0 ? '.' : '?';
    }
    return out;
}

// ---- orientation

struct OrientationCase {
    const char* name;
    ImageOrientation orientation;
    // True for the quarter turns, where the shown width is the stored height: 3 x 2 pixels are
    // shown as 2 x 3.
    bool swapsAxes;
    // The stored pixel (of a w x h picture) shown at displayed (x, y).
    std::function<std::pair<int, int>(int x, int y, int w, int h)> stored;
};

TEST(UIImageFixOrientationTest, EveryOrientationIsRedrawnUpright) {
    // Each function goes from the shown place back to the stored one. For "right" with w 3 and h
    // 2, shown (0, 0) is stored (0, 1), the lower left pixel, and shown (1, 2) is stored (2, 0),
    // the upper right one.
    const OrientationCase cases[] = {
        {"down", ImageOrientation::Down, false, [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }},
        {"left", ImageOrientation::Left, true, [](int x, int y, int w, int) { return std::pair{w - 1 - y, x}; }},
        {"right", ImageOrientation::Right, true, [](int x, int y, int, int h) { return std::pair{y, h - 1 - x}; }},
        {"up mirrored", ImageOrientation::UpMirrored, false, [](int x, int y, int w, int) { return std::pair{w - 1 - x, y}; }},
        {"down mirrored", ImageOrientation::DownMirrored, false,
         [](int x, int y, int, int h) { return std::pair{x, h - 1 - y}; }},
        {"left mirrored", ImageOrientation::LeftMirrored, true, [](int x, int y, int, int) { return std::pair{y, x}; }},
        {"right mirrored", ImageOrientation::RightMirrored, true,
         [](int x, int y, int w, int h) { return std::pair{w - 1 - y, h - 1 - x}; }},
    };
    // Unequal sides make a forgotten swap of width and height show in the size checks.
    const int w = 3, h = 2;
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto upright = Fix::fixOrientation(fixture(w, h, 1, c.orientation));
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->orientation(), ImageOrientation::Up);
        EXPECT_EQ(upright->scale(), 1);
        const int dw = c.swapsAxes ? h : w, dh = c.swapsAxes ? w : h;
        ASSERT_EQ(upright->pixelWidth(), dw);
        ASSERT_EQ(upright->pixelHeight(), dh);
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                auto [sx, sy] = c.stored(x, y, w, h);
                EXPECT_EQ(upright->pixel(x, y), colourAt(sx, sy)) << "displayed (" << x << "," << y << ")";
            }
        }
    }
}

TEST(UIImageFixOrientationTest, UprightImageIsReturnedAsItIs) {
    auto image = fixture(3, 2);
    // Shared pointers compare by address, so this asks for the very same image and not an equal
    // copy. A null image comes back as null.
    EXPECT_EQ(Fix::fixOrientation(image), image);
    EXPECT_EQ(Fix::fixOrientation(nullptr), nullptr);
}

TEST(UIImageFixOrientationTest, ImageOfScaleTwoComesBackWithAPixelPerPoint) {
    // 8 x 4 pixels at scale 2 are 4 x 2 points, and the turn makes that 2 x 4. The result has as
    // many pixels as points, so it keeps its size in points but has fewer pixels.
    auto dense = fixture(8, 4, 2, ImageOrientation::Right);  // 2 x 4 points
    auto upright = Fix::fixOrientation(dense);
    EXPECT_EQ(upright->scale(), 1);
    EXPECT_EQ(upright->pixelWidth(), 2);
    EXPECT_EQ(upright->pixelHeight(), 4);
    EXPECT_EQ(upright->size(), dense->size());
}

// ---- scaling and cropping

TEST(UIImageFixOrientationTest, ScalingStretchesFitsOrFills) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Image>(const Image&, Size)> scale;
        std::vector<std::string> rows;
    } cases[] = {
        {"stretched", Fix::scaleToSize, {"RRBB", "RRBB", "RRBB", "RRBB"}},
        {"stretched (by scaling)", Fix::imageByScalingToSize, {"RRBB", "RRBB", "RRBB", "RRBB"}},
        {"aspect fit: centred, the rest clear", Fix::imageByScalingProportionallyToSize, {"....", "RRBB", "RRBB", "...."}},
        // 8 x 4 drawn at x -2: the outer columns are cut off.
        {"aspect fill: the overhang cut", Fix::imageByScalingProportionallyToMinimumSize, {"RRBB", "RRBB", "RRBB", "RRBB"}},
        {"through the toolbox", BaseUtil::scaleToSize, {"RRBB", "RRBB", "RRBB", "RRBB"}},
    };
    auto source = halves(8, 4);
    for (const Case& c : cases) {
        // To fit, 8 x 4 shrinks by the smaller ratio, 4 / 8 = 0.5, to 4 x 2 and leaves one clear
        // row above and below. To fill, it takes the larger ratio, 4 / 4 = 1, stays 8 x 4 and
        // shows source columns 2 to 5, two red and two blue.
        auto scaled = c.scale(*source, Size{4, 4});
        ASSERT_TRUE(scaled) << c.name;
        EXPECT_EQ(scaled->scale(), 1) << c.name;
        ASSERT_EQ(scaled->pixelWidth(), 4) << c.name;
        ASSERT_EQ(scaled->pixelHeight(), 4) << c.name;
        for (int y = 0; y < 4; ++y) EXPECT_EQ(row(*scaled, y), c.rows[size_t(y)]) << c.name << ", row " << y;
    }
}

TEST(UIImageFixOrientationTest, AspectFillCutsTheOverhangOfATallPicture) {
    // 4 x 8: red left, blue right; filled into 2 x 2 it is scaled by 0.5 and its top and bottom cut.
    auto filled = Fix::imageByScalingProportionallyToMinimumSize(*halves(4, 8), Size{2, 2});
    EXPECT_EQ(row(*filled, 0), "RB");
    EXPECT_EQ(row(*filled, 1), "RB");
}

TEST(UIImageFixOrientationTest, ScaleImageMultipliesTheSize) {
    // The factor applies to both sides: 8 x 4 becomes 4 x 2.
    auto scaled = BaseUtil::scaleImage(*halves(8, 4), 0.5f);
    EXPECT_EQ(scaled->pixelWidth(), 4);
    EXPECT_EQ(scaled->pixelHeight(), 2);
    EXPECT_EQ(row(*scaled, 0), "RRBB");
}

TEST(UIImageFixOrientationTest, CropIsInPixelsNotPoints) {
    // Scale 2 tells the units apart: read as points, the rectangle {1, 1, 2, 2} would start at
    // pixel (2, 2) and run past the edge.
    auto image = fixture(4, 3, 2);  // 2 x 1.5 points
    struct Case {
        const char* name;
        kit::Rect rect;
        int width, height, firstX, firstY;
    } cases[] = {
        {"inside", {1, 1, 2, 2}, 2, 2, 1, 1},
        {"clamped to the picture", {3, 2, 5, 5}, 1, 1, 3, 2},
        {"whole", {0, 0, 4, 3}, 4, 3, 0, 0},
    };
    // Checking the first and the last pixel catches a shifted crop as well as one of the wrong
    // size. In the clamped row the rectangle starts at (3, 2), and one column and one row are left
    // before the edge of the 4 x 3 picture.
    for (const Case& c : cases) {
        auto part = Fix::imageAtRect(*image, c.rect);
        ASSERT_TRUE(part) << c.name;
        EXPECT_EQ(part->scale(), 1) << c.name;
        EXPECT_EQ(part->pixelWidth(), c.width) << c.name;
        EXPECT_EQ(part->pixelHeight(), c.height) << c.name;
        EXPECT_EQ(part->pixel(0, 0), colourAt(c.firstX, c.firstY)) << c.name;
        EXPECT_EQ(part->pixel(c.width - 1, c.height - 1), colourAt(c.firstX + c.width - 1, c.firstY + c.height - 1))
            << c.name;
    }
    // With no overlap at all the result is null and not an empty image, so callers have to check
    // for it.
    EXPECT_EQ(Fix::imageAtRect(*image, kit::Rect(10, 10, 2, 2)), nullptr) << "outside the picture";
}

// ---- partial grey

uint8_t greyOf(Rgba8 c) { return uint8_t(std::floor(0.3 * c.r + 0.59 * c.g + 0.11 * c.b)); }

TEST(UIImageFixOrientationTest, PartOutsideTheFractionTurnsGreyOrClear) {
    struct Case {
        const char* name;
        // The share that stays as it was; the rest is processed. Vertically the kept part is at
        // the bottom, horizontally at the left: 0.25 of four rows keeps row 3 alone, and 0.75 of
        // four columns keeps columns 0 to 2. Values outside 0 to 1 act like the nearer end.
        float percentage;
        // grey chooses what happens to the processed part: true turns it grey, false makes it
        // fully clear.
        bool vertical, grey;
        // Whether displayed (x, y) of the 4 x 4 fixture is processed.
        std::function<bool(int x, int y)> processed;
    } cases[] = {
        {"a quarter, vertical: top three rows grey", 0.25f, true, true, [](int, int y) { return y < 3; }},
        {"all of it, vertical: nothing grey", 1.0f, true, true, [](int, int) { return false; }},
        {"none of it, vertical: everything grey", 0.0f, true, true, [](int, int) { return true; }},
        {"half, horizontal: right columns grey", 0.5f, false, true, [](int x, int) { return x >= 2; }},
        {"three quarters, horizontal", 0.75f, false, true, [](int x, int) { return x >= 3; }},
        {"half, vertical, cleared", 0.5f, true, false, [](int, int y) { return y < 2; }},
        {"above one: nothing", 1.5f, true, true, [](int, int) { return false; }},
        {"below zero: everything", -3.0f, false, true, [](int, int) { return true; }},
        {"not a number: nothing", std::nanf(""), false, true, [](int, int) { return false; }},
    };
    auto image = fixture(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto partial = Fix::partialImageWithPercentage(*image, c.percentage, c.vertical, c.grey);
        ASSERT_TRUE(partial);
        ASSERT_EQ(partial->pixelWidth(), 4);
        ASSERT_EQ(partial->pixelHeight(), 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const Rgba8 original = colourAt(x, y);
                Rgba8 expected = original;
                // Pixels outside the processed part must match the original exactly, so redrawing
                // may not alter them.
                if (c.processed(x, y)) {
                    const uint8_t g = greyOf(original);
                    expected = c.grey ? Rgba8{g, g, g, 255} : kClear;
                }
                EXPECT_EQ(partial->pixel(x, y), expected) << "(" << x << "," << y << ")";
            }
        }
    }
}

TEST(UIImageFixOrientationTest, GreyWeighsRedMostAndBlueLeast) {
    // Pure red and pure blue differ in grey only when the weights sit on the right channels.
    Image::Bytes pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    auto image = Image::fromPixels(pixels, 2, 1, 1);
    auto grey = Fix::partialImageWithPercentage(*image, 0.0f, false, true);
    EXPECT_EQ(grey->pixel(0, 0).r, 76) << "0.3 of red";
    EXPECT_EQ(grey->pixel(1, 0).r, 28) << "0.11 of blue";
}

TEST(UIImageFixOrientationTest, PartialKeepsTheScaleAndEveryPixel) {
    // At scale 2 the 4 x 4 pixels are only 2 x 2 points, so working in points would lose pixels.
    // Half of four rows is processed, which leaves (0, 3) in its own colour.
    auto partial = Fix::partialImageWithPercentage(*fixture(4, 4, 2), 0.5f, true, true);
    EXPECT_EQ(partial->scale(), 2);
    EXPECT_EQ(partial->pixelWidth(), 4);
    EXPECT_EQ(partial->pixelHeight(), 4);
    EXPECT_EQ(partial->pixel(0, 3), colourAt(0, 3));
}

// ---- one colour

TEST(UIImageColorTest, OnePixelOfTheColourAtScaleOneEvenOnADenseScreen) {
    // On a screen of scale 2, an image drawn at the screen's scale would have 2 x 2 pixels for one
    // point; the helpers must give exactly one.
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    ASSERT_EQ(kit::Screen::main().scale(), 2);
    const kit::Color colour = kit::Color::rgb255(222, 96, 60);
    // Both functions need the same signature, or the list would have no single type to loop over.
    for (auto make : {UIImageColor::imageWithColor, UIImageColor::imageWithColorAndSize}) {
        auto image = make(colour, Size{1, 1});
        ASSERT_TRUE(image);
        EXPECT_EQ(image->scale(), 1);
        EXPECT_EQ(image->pixelWidth(), 1);
        EXPECT_EQ(image->pixelHeight(), 1);
        EXPECT_EQ(image->pixel(0, 0), (Rgba8{222, 96, 60, 255}));
    }
    auto wide = UIImageColor::imageWithColor(kit::Color::clear(), Size{320, 3});
    EXPECT_EQ(wide->pixelWidth(), 320);
    EXPECT_EQ(wide->pixel(100, 2).a, 0) << "not opaque: a clear colour stays clear";
}

}  // namespace
