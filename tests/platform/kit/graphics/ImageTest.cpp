#include "platform/kit/graphics/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <jpeglib.h>

#include "platform/kit/graphics/ImageContext.h"
#include "tests/platform/kit/graphics/BigPictures.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// A 16x12 picture with four coloured quadrants and a half-transparent row.
std::shared_ptr<Image> quadrants() {
    Image::Bytes px(16 * 12 * 4);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &px[(y * 16 + x) * 4];
            p[0] = x < 8 ? 255 : 0;
            p[1] = y < 6 ? 255 : 0;
            p[2] = (x >= 8) == (y >= 6) ? 200 : 20;
            p[3] = y == 11 ? 128 : 255;
        }
    }
    return Image::fromPixels(std::move(px), 16, 12);
}

int maxChannelDiff(Rgba8 a, Rgba8 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

TEST(ImageCodecTest, PngRoundTripIsExact) {
    // Noise does not compress: the encoder's single pass must have room for the worst case.
    Image::Bytes noise(97 * 61 * 4);
    uint32_t seed = 12345;
    for (auto& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
    struct Case {
        const char* name;
        std::shared_ptr<Image> image;
    } cases[] = {
        {"quadrants", quadrants()},
        {"noise", Image::fromPixels(std::move(noise), 97, 61)},
        {"one transparent pixel", Image::create(1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = c.image->pngData();
        ASSERT_FALSE(png.empty());
        auto back = Image::decode(png);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->pixelWidth(), c.image->pixelWidth());
        ASSERT_EQ(back->pixelHeight(), c.image->pixelHeight());
        EXPECT_EQ(back->rgbaPixels(), c.image->rgbaPixels());
    }
}

TEST(ImageCodecTest, JpegRoundTripKeepsThePictureWithinItsQuality) {
    auto img = quadrants();
    struct Case {
        const char* name;
        double quality;
        int tolerance;
    } cases[] = {{"high", 0.95, 24}, {"profile upload quality", 0.3, 70}};
    size_t previousSize = SIZE_MAX;
    for (const auto& c : cases) {
        const auto jpg = img->jpegData(c.quality);
        ASSERT_GT(jpg.size(), 2u) << c.name;
        EXPECT_EQ(jpg[0], 0xFF) << c.name;
        EXPECT_LT(jpg.size(), previousSize) << c.name << ": lower quality, smaller file";
        previousSize = jpg.size();
        auto back = Image::decode(jpg);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->pixelWidth(), 16);
        // Compare away from the quadrant edges, where 4:2:0 blurs colours.
        for (auto [x, y] : {std::pair{2, 2}, {13, 2}, {2, 8}, {13, 8}}) {
            Rgba8 want = img->pixel(x, y);
            EXPECT_LE(maxChannelDiff(back->pixel(x, y), want), c.tolerance) << c.name << " at " << x << "," << y;
            EXPECT_EQ(back->pixel(x, y).a, 255) << "JPEG has no alpha";
        }
    }
}

// A valid PNG whose header claims a picture of w x h (the CRC of the header is fixed up).
Image::Bytes pngClaiming(uint32_t w, uint32_t h) {
    auto png = Image::create(1, 1)->pngData();
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(w >> (24 - 8 * i));
        png[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {  // chunk type and data of IHDR
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

TEST(ImageCodecTest, BrokenOrUnknownDataGivesNothing) {
    ASSERT_TRUE(Image::decode(pngClaiming(1, 1))) << "the header rewriting itself is sound";
    auto png = quadrants()->pngData();
    png.resize(png.size() / 2);
    struct Case {
        const char* name;
        Image::Bytes data;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated png", png},
        {"jpeg header only", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}},
        {"png claiming 20000 x 20000", pngClaiming(20000, 20000)},
        {"png claiming 10000 x 10000 (too many pixels)", pngClaiming(10000, 10000)},
    };
    for (const auto& c : cases) EXPECT_EQ(Image::decode(c.data), nullptr) << c.name;
}

// A picture for a view of at most maxSide pixels: reduced while it decodes, the aspect and the
// colours kept; one that fits comes out as a plain decode gives it (a thumbnail the client made
// itself, at most 200 pixels, looks the same); a PNG or a progressive JPEG far larger than the
// view is refused unread.
TEST(ImageCodecTest, AFittingDecodeBoundsThePictureAndKeepsOneThatFits) {
    const Image::Bytes small = quadrants()->pngData();
    const Image::Bytes ownThumbnail = test::quadrantJpeg(200, 150);
    struct Case {
        const char* name;
        Image::Bytes data;
        int maxSide;
        int width, height;  // 0: refused
        bool sameAsDecode;
    } cases[] = {
        {"a small PNG", small, 360, 16, 12, true},
        {"the client's own thumbnail", ownThumbnail, 360, 200, 150, true},
        {"a JPEG of 2400 x 1800, scaled while decoded", test::quadrantJpeg(2400, 1800), 360, 360, 270, false},
        {"a JPEG still larger than its view at an eighth", test::quadrantJpeg(2400, 1800), 100, 100, 75, false},
        {"a tall JPEG", test::quadrantJpeg(500, 1500), 360, 120, 360, false},
        {"a PNG of 1000 x 600, averaged down", test::flatPng(1000, 600), 360, 360, 216, false},
        {"a PNG of 6300 x 6300 (170 KB of file)", test::flatPng(6300, 6300), 360, 0, 0, false},
        {"a PNG claiming 6000 x 6000", pngClaiming(6000, 6000), 360, 0, 0, false},
        {"a PNG of 1441 x 1441 (over sixteen times the view)", test::flatPng(1441, 1441), 360, 0, 0, false},
        {"a progressive JPEG of 1200 x 900, scaled while decoded", test::quadrantJpeg(1200, 900, true), 360, 360, 270, false},
        {"a progressive JPEG of 2400 x 1800 (held whole to decode)", test::quadrantJpeg(2400, 1800, true), 360, 0, 0,
         false},
        {"not a picture", {'h', 'e', 'l', 'l', 'o'}, 360, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = Image::decodeFitting(c.data.data(), c.data.size(), c.maxSide);
        if (!c.width) {
            EXPECT_EQ(img, nullptr);
            continue;
        }
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), c.width);
        EXPECT_EQ(img->pixelHeight(), c.height);
        if (c.sameAsDecode) {
            EXPECT_EQ(img->rgbaPixels(), Image::decode(c.data)->rgbaPixels());
        }
    }
    // The quadrants keep their colours, away from the edges where they meet.
    const auto data = test::quadrantJpeg(2400, 1800);
    auto img = Image::decodeFitting(data.data(), data.size(), 360);
    ASSERT_TRUE(img);
    for (int q = 0; q < 4; ++q) {
        const int x = q % 2 ? 270 : 90, y = q / 2 ? 202 : 67;
        EXPECT_LE(maxChannelDiff(img->pixel(x, y), test::kQuadrants[q]), 6) << "quadrant " << q;
    }
    // Averaging keeps a flat colour flat, alpha included.
    const auto half = test::flatPng(900, 900, {10, 120, 250, 128});
    img = Image::decodeFitting(half.data(), half.size(), 300);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixel(150, 150), (Rgba8{10, 120, 250, 128}));
    EXPECT_EQ(img->pixel(0, 299), (Rgba8{10, 120, 250, 128}));
}

// Quadrants in a sequential JPEG whose three components come in a scan each (the decoder keeps
// the first two whole until the third).
Image::Bytes scanPerComponentJpeg(int width, int height) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_scan_info scans[3] = {};
    for (int i = 0; i < 3; ++i) scans[i] = {1, {i}, 0, 63, 0, 0};
    c.scan_info = scans;
    c.num_scans = 3;
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < width; ++x) {
            const Rgba8 q = test::quadrantAt(x, y, width, height);
            row[size_t(x) * 3] = q.r, row[size_t(x) * 3 + 1] = q.g, row[size_t(x) * 3 + 2] = q.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Image::Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// `jpeg` with `before` put between its start marker and the rest.
Image::Bytes withBeforeTheFrame(const Image::Bytes& jpeg, const Image::Bytes& before) {
    Image::Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), before.begin(), before.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// `marker` (fill bytes and a marker without a length), then an application segment whose data
// holds a 16 x 16 sequential frame header where a reader that took the two bytes after `marker` for
// its length would land.
Image::Bytes aFrameHiddenBehind(const Image::Bytes& marker) {
    Image::Bytes out = marker;
    const size_t landing = 2 + out.size() + 0xFFE1;  // in the file, after its start marker
    const size_t length = 65530;
    out.insert(out.end(), {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length & 0xFF)});
    out.resize(out.size() + length - 2, 0);
    const uint8_t frame[] = {0xFF, 0xC0, 0, 17, 8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    std::copy(std::begin(frame), std::end(frame), out.begin() + std::ptrdiff_t(landing - 2));
    return out;
}

// Which JPEGs the decoder would hold whole (several scans) is read from its markers as the format
// defines them: markers without a length (TEM, RST0-7) and fill bytes before the frame neither hide
// a progressive frame nor get a sequential one refused.
TEST(ImageCodecTest, AFittingDecodeReadsTheMarkersBeforeTheFrameAsTheyAre) {
    const auto progressive = test::quadrantJpeg(2400, 1800, true);
    const auto sequential = test::quadrantJpeg(2400, 1800);
    struct Case {
        const char* name;
        Image::Bytes data;
        int width, height;  // 0: refused
    } cases[] = {
        {"a progressive JPEG behind TEM", withBeforeTheFrame(progressive, aFrameHiddenBehind({0xFF, 0x01})), 0, 0},
        {"a progressive JPEG behind RST0", withBeforeTheFrame(progressive, aFrameHiddenBehind({0xFF, 0xD0})), 0, 0},
        {"a progressive JPEG behind fill bytes and RST7",
         withBeforeTheFrame(progressive, aFrameHiddenBehind({0xFF, 0xFF, 0xFF, 0xD7})), 0, 0},
        {"a sequential JPEG behind TEM, RST0-7 and fill bytes",
         withBeforeTheFrame(sequential, {0xFF, 0x01, 0xFF, 0xD0, 0xFF, 0xD1, 0xFF, 0xD2, 0xFF, 0xD3, 0xFF, 0xD4, 0xFF, 0xD5,
                                         0xFF, 0xD6, 0xFF, 0xD7, 0xFF, 0xFF, 0xFF, 0x01}),
         360, 270},
        {"a sequential JPEG of a scan per component, 2400 x 1800", scanPerComponentJpeg(2400, 1800), 0, 0},
        {"a sequential JPEG of a scan per component, 1200 x 900", scanPerComponentJpeg(1200, 900), 360, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = Image::decodeFitting(c.data.data(), c.data.size(), 360);
        if (!c.width || !img) {
            EXPECT_EQ(img == nullptr, !c.width);
            continue;
        }
        EXPECT_EQ(img->pixelWidth(), c.width);
        EXPECT_EQ(img->pixelHeight(), c.height);
        EXPECT_LE(maxChannelDiff(img->pixel(90, 67), test::kQuadrants[0]), 6);
    }
}

// A JPEG of hundreds of scans has the decoder pass over its blocks hundreds of times: beyond 500
// scans it is refused, by a plain decode and a fitting one alike, whatever its size.
TEST(ImageCodecTest, AJpegOfMoreThanFiveHundredScansIsRefused) {
    struct Case {
        const char* name;
        Image::Bytes data;
        bool refused;
    } cases[] = {
        {"64 x 48 of 490 scans", test::manyScansJpeg(64, 48, 480), false},
        {"64 x 48 of 610 scans", test::manyScansJpeg(64, 48, 600), true},
        {"1440 x 1440 of 610 scans, decoded to 360", test::manyScansJpeg(1440, 1440, 600), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.data.empty());
        auto fitting = Image::decodeFitting(c.data.data(), c.data.size(), 360);
        EXPECT_EQ(fitting == nullptr, c.refused);
        EXPECT_EQ(Image::decode(c.data) == nullptr, c.refused);
    }
}

// A fitting decode asks its stop while it runs and ends, without a picture, once it says so.
TEST(ImageCodecTest, AFittingDecodeEndsWhenItsStopSaysSo) {
    struct Case {
        const char* name;
        Image::Bytes data;
        int asksBeforeTheEnd;  // the stop is asked at least this often in a whole decode
    } cases[] = {
        {"a sequential JPEG of 2400 x 1800", test::quadrantJpeg(2400, 1800), 10},
        {"a progressive JPEG of 1200 x 900", test::quadrantJpeg(1200, 900, true), 10},
        {"a PNG of 1000 x 600", test::flatPng(1000, 600), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        auto whole = Image::decodeFitting(c.data.data(), c.data.size(), 360, [&] { return ++asked, false; });
        ASSERT_TRUE(whole);
        EXPECT_GE(asked, c.asksBeforeTheEnd);
        // Stopped at the start, and part of the way through.
        for (const int at : {1, asked / 2}) {
            int asks = 0;
            EXPECT_EQ(Image::decodeFitting(c.data.data(), c.data.size(), 360, [&] { return ++asks >= at; }), nullptr)
                << "stopped at ask " << at;
            EXPECT_EQ(asks, at) << "asked on after it said stop";
        }
    }
}

TEST(ImageTest, WrapsExternalOpaqueBytesWithAStrideWithoutCopying) {
    // 3 pixels wide, in rows of 16 bytes (padding after each row); (0,0) and (2,1) set.
    struct Case {
        PixelLayout layout;
        int bytesPerPixel;
        bool reversed;  // blue first, as the display keeps its pixels
    } cases[] = {{PixelLayout::RGB, 3, false}, {PixelLayout::BGRX, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesPerPixel);
        auto buffer = std::shared_ptr<uint8_t[]>(new uint8_t[16 * 2]());
        auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
            uint8_t* p = buffer.get() + y * 16 + x * c.bytesPerPixel;
            p[0] = c.reversed ? b : r, p[1] = g, p[2] = c.reversed ? r : b;
        };
        put(0, 0, 10, 20, 30);
        put(2, 1, 200, 100, 50);
        std::shared_ptr<const uint8_t> bytes(buffer, buffer.get());
        auto img = Image::wrap(bytes, 3, 2, 16, c.layout);
        ASSERT_TRUE(img);
        EXPECT_TRUE(img->isOpaque());
        EXPECT_EQ(img->bytes(), buffer.get()) << "no copy";
        EXPECT_EQ(img->pixel(0, 0), (Rgba8{10, 20, 30, 255}));
        EXPECT_EQ(img->pixel(2, 1), (Rgba8{200, 100, 50, 255}));
        EXPECT_EQ(img->rgbaPixels()[(1 * 3 + 2) * 4], 200);

        // Painting reads the same pixels, opaque whatever the unused byte holds.
        ImageContext ctx(Size{3, 2});
        ctx.painter().drawBitmap(*img, Rect(0, 0, 3, 2));
        EXPECT_EQ(ctx.makeImage()->pixel(2, 1), (Rgba8{200, 100, 50, 255}));
        EXPECT_EQ(ctx.makeImage()->pixel(0, 0), (Rgba8{10, 20, 30, 255}));

        EXPECT_EQ(Image::wrap(bytes, 6, 2, 16, c.layout), nullptr) << "stride too short";
    }
}

TEST(ImageTest, ATakenDrawingReadsAndPaintsAsACopiedOne) {
    // Every alpha over a ramp of colours, translucent strokes and a half-transparent picture:
    // the drawing handed over as it lies must read back, encode and paint again exactly as the
    // straight-alpha copy of it does.
    auto draw = [](ImageContext& ctx) {
        Painter& p = ctx.painter();
        for (int a = 0; a < 256; ++a)
            p.fillRect(Rect(a % 32, a / 32, 1, 1), Color::rgb255(uint8_t(a * 7), uint8_t(255 - a), uint8_t(a * 3), a / 255.0));
        p.strokeRect(Rect(2.5, 9.5, 20, 3), Color::rgb255(30, 140, 250, 0.35), 1.3);
        p.drawImage(*quadrants(), Rect(7.25, 3.5, 19, 5));
    };
    ImageContext copied(Size{32, 13}), taken(Size{32, 13});
    draw(copied);
    draw(taken);
    const auto a = copied.makeImage();
    const auto b = taken.takeImage();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(b->isOpaque());
    EXPECT_EQ(b->pixelWidth(), 32);
    EXPECT_EQ(a->rgbaPixels(), b->rgbaPixels());
    EXPECT_EQ(a->pngData(), b->pngData());
    // Drawn after the hand-over: nothing shows in the image.
    taken.painter().fillRect(Rect(0, 0, 32, 13), Color::black());
    EXPECT_EQ(a->rgbaPixels(), b->rgbaPixels());
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ImageContext fromCopy(Size{40, 20}, scale), fromTaken(Size{40, 20}, scale);
        for (auto* ctx : {&fromCopy, &fromTaken}) ctx->painter().fillRect(Rect(0, 0, 40, 20), Color::rgb255(250, 250, 200));
        fromCopy.painter().drawImage(*a, Rect(1.5, 2.25, 33, 15));
        fromTaken.painter().drawImage(*b, Rect(1.5, 2.25, 33, 15));
        EXPECT_EQ(fromCopy.makeImage()->rgbaPixels(), fromTaken.makeImage()->rgbaPixels());
    }
}

TEST(ImageTest, AStretchedPictureDrawnAgainLooksAsDrawnTheFirstTime) {
    // A large stretch is resampled once and its copy drawn after: every later paint must show
    // what the first, direct one did, translucent or opaque, faded or not, at each new size. The
    // copy's samples fall where the direct draw's do up to the resampler's fixed-point rounding:
    // a few levels on some pixels, which no eye tells apart (a misplaced or misscaled copy is
    // off by far more).
    auto picture = [](bool opaque) {
        Image::Bytes px(23 * 17 * 4);
        for (int i = 0; i < 23 * 17; ++i) {
            px[size_t(i) * 4] = uint8_t(i * 37), px[size_t(i) * 4 + 1] = uint8_t(i * 11);
            px[size_t(i) * 4 + 2] = uint8_t(255 - i), px[size_t(i) * 4 + 3] = opaque ? 255 : uint8_t(40 + i % 200);
        }
        return Image::fromPixels(std::move(px), 23, 17);
    };
    auto paint = [](const Image& img, Rect where, double alpha) {
        ImageContext ctx(Size{160, 150}, 2);
        for (int i = 0; i < 16; ++i) ctx.painter().fillRect(Rect(i * 10, 0, 10, 150), Color::rgb255(uint8_t(i * 16), 90, 200));
        ctx.painter().drawImage(img, where, alpha);
        return ctx.makeImage()->rgbaPixels();
    };
    for (bool opaque : {false, true}) {
        for (double alpha : {1.0, 0.6}) {
            SCOPED_TRACE(testing::Message() << "opaque " << opaque << ", alpha " << alpha);
            const auto kept = picture(opaque);
            for (Rect where : {Rect(3, 4.5, 150, 131), Rect(0, 0, 160, 150), Rect(-20.5, 7, 170, 200)}) {
                const auto direct = paint(*picture(opaque), where, alpha);  // a fresh picture: drawn directly
                for (int time = 0; time < 3; ++time) {
                    const auto again = paint(*kept, where, alpha);
                    ASSERT_EQ(again.size(), direct.size());
                    int most = 0;
                    for (size_t i = 0; i < again.size(); ++i) most = std::max(most, std::abs(int(again[i]) - int(direct[i])));
                    EXPECT_LE(most, 3) << "paint " << time;
                }
            }
        }
    }
}

TEST(ImageTest, SizeIsInPointsAndFollowsOrientation) {
    auto img = Image::create(40, 20, 2);
    EXPECT_EQ(img->size(), (Size{20, 10}));
    EXPECT_EQ(img->withOrientation(ImageOrientation::Right, 2)->size(), (Size{10, 20}));
    EXPECT_EQ(img->withOrientation(ImageOrientation::DownMirrored, 1)->size(), (Size{40, 20}));

    // Drawing honours orientation: the stored top-left pixel of a "right" image lands top-right.
    Image::Bytes px(2 * 1 * 4, 0);
    px[0] = 255, px[3] = 255;  // (0,0) red
    px[5] = 255, px[7] = 255;  // (1,0) green
    auto strip = Image::fromPixels(px, 2, 1)->withOrientation(ImageOrientation::Right, 1);
    ASSERT_EQ(strip->size(), (Size{1, 2}));
    ImageContext ctx(Size{1, 2});
    ctx.painter().drawImage(*strip, Rect(0, 0, 1, 2));
    auto out = ctx.makeImage();
    EXPECT_EQ(out->pixel(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(out->pixel(0, 1), (Rgba8{0, 255, 0, 255}));
    // drawBitmap ignores orientation.
    ImageContext raw(Size{2, 1});
    raw.painter().drawBitmap(*strip, Rect(0, 0, 2, 1));
    EXPECT_EQ(raw.makeImage()->pixel(1, 0), (Rgba8{0, 255, 0, 255}));
}

TEST(ImageTest, CropsInPixelsAndScales) {
    auto img = quadrants()->withOrientation(ImageOrientation::Up, 2);
    auto crop = img->cropped(Rect(8, 0, 8, 6));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 8);
    EXPECT_EQ(crop->scale(), 1);
    EXPECT_EQ(crop->pixel(0, 0), img->pixel(8, 0));
    EXPECT_EQ(img->cropped(Rect(20, 20, 5, 5)), nullptr) << "outside the picture";
    EXPECT_EQ(img->cropped(Rect(-4, -4, 8, 8))->pixelWidth(), 4) << "clamped";

    auto scaled = quadrants()->scaledTo(Size{400, 400});
    EXPECT_EQ(scaled->pixelWidth(), 400);
    EXPECT_EQ(scaled->pixelHeight(), 400);
    EXPECT_EQ(scaled->pixel(50, 50), quadrants()->pixel(2, 2)) << "stretched, top-left quadrant";
}

class NamedImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kit-images-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "images/Resource.bundle/images/Common");
        Image::create(4, 4, 1)->writePNG((root_ / "images/ico_back.png").string());
        Image::create(8, 8, 1)->writePNG((root_ / "images/bg@2x.png").string());
        Image::create(6, 6, 1)->writePNG((root_ / "images/Resource.bundle/images/Common/back@2x.png").string());
        Image::setResourcesRoot(root_.string());
    }
    void TearDown() override {
        Image::setResourcesRoot("");
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(NamedImageTest, ResolvesNamesAndBundlePaths) {
    struct Case {
        const char* name;
        double scale;
        Size size;
    } cases[] = {
        {"ico_back", 1, {4, 4}},
        {"ico_back.png", 1, {4, 4}},
        {"bg", 2, {4, 4}},
        {"Resource.bundle/images/Common/back.png", 2, {3, 3}},
        {"Resource.bundle/images/Common/back@2x.png", 2, {3, 3}},
    };
    for (const auto& c : cases) {
        auto img = Image::named(c.name);
        ASSERT_TRUE(img) << c.name;
        EXPECT_FALSE(img->isPlaceholder()) << c.name;
        EXPECT_EQ(img->name(), c.name);
        EXPECT_EQ(img->scale(), c.scale) << c.name;
        EXPECT_EQ(img->size(), c.size) << c.name;
    }
    EXPECT_EQ(Image::named("ico_back"), Image::named("ico_back")) << "cached by name";
}

TEST_F(NamedImageTest, AMissingNameGivesAVisiblePlaceholderThatRemembersIt) {
    auto img = Image::named("tag_angle_03_pressed");
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->isPlaceholder());
    EXPECT_EQ(img->name(), "tag_angle_03_pressed");
    EXPECT_GT(img->size().width, 0);
    EXPECT_GT(img->pixel(1, 1).a, 0) << "visible, not transparent";
    EXPECT_TRUE(Image::named("../etc/passwd")->isPlaceholder()) << "no escaping the resources folder";
}

TEST(ResizableImageTest, StretchedToSeveralSizesKeepsItsCorners) {
    // 9x9 picture: 3-pixel corners red/green/blue/white, edges grey, centre black.
    Image::Bytes px(9 * 9 * 4);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            uint8_t* p = &px[(y * 9 + x) * 4];
            const bool left = x < 3, right = x >= 6, top = y < 3, bottom = y >= 6;
            Rgba8 c{128, 128, 128, 255};
            if (left && top) c = {255, 0, 0, 255};
            if (right && top) c = {0, 255, 0, 255};
            if (left && bottom) c = {0, 0, 255, 255};
            if (right && bottom) c = {255, 255, 255, 255};
            if (!left && !right && !top && !bottom) c = {0, 0, 0, 255};
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    auto img = Image::fromPixels(px, 9, 9)->resizable({3, 3, 3, 3});
    for (Size s : {Size{9, 9}, Size{40, 12}, Size{12, 60}, Size{100, 100}}) {
        ImageContext ctx(s);
        ctx.painter().drawImage(*img, Rect(0, 0, s.width, s.height));
        auto out = ctx.makeImage();
        const int w = int(s.width), h = int(s.height);
        const std::string at = std::to_string(w) + "x" + std::to_string(h);
        // Each corner is exactly 3x3 of its colour.
        EXPECT_EQ(out->pixel(1, 1), (Rgba8{255, 0, 0, 255})) << at;
        EXPECT_EQ(out->pixel(2, 2), (Rgba8{255, 0, 0, 255})) << at;
        EXPECT_EQ(out->pixel(w - 2, 1), (Rgba8{0, 255, 0, 255})) << at;
        EXPECT_EQ(out->pixel(w - 3, 2), (Rgba8{0, 255, 0, 255})) << at;
        EXPECT_EQ(out->pixel(1, h - 2), (Rgba8{0, 0, 255, 255})) << at;
        EXPECT_EQ(out->pixel(w - 1, h - 1), (Rgba8{255, 255, 255, 255})) << at;
        EXPECT_EQ(out->pixel(w / 2, 1), (Rgba8{128, 128, 128, 255})) << at << ": top edge stretched";
        EXPECT_EQ(out->pixel(w / 2, h / 2), (Rgba8{0, 0, 0, 255})) << at << ": centre stretched";
    }
    // The stretchable form stretches the one point after the caps.
    auto s = Image::fromPixels(px, 9, 9)->stretchable(3, 3);
    EXPECT_EQ(s->capInsets(), (EdgeInsets{3, 3, 5, 5}));
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

TEST(CommittedArtworkTest, TheNamesTheScreensUseResolveToRealPictures) {
    const char* names[] = {
        "bg", "ico_back", "tag_angle_05_pressed", "image_child_02", "OverlayIcons.bundle/error.png",
        "Resource.bundle/images/Common/back.png", "Resource.bundle/images/BarCode/zbar_scan_area@2x.png",
        "Resource.bundle/images/EMChat/ChatView/sender_bubble/chat_sender_bg",
        "Resource.bundle/images/EMChat/ChatView/audio/VoiceSearchFeedback020",
        "Resource.bundle/images/EMChat/Contacts/btn_contacts@2x.png",
    };
    for (const char* n : names) {
        auto img = Image::named(n);
        EXPECT_FALSE(img->isPlaceholder()) << n;
        EXPECT_GT(img->size().width, 0) << n;
    }
}

// A flat picture stretched to sizes and places that are not whole device pixels: every device
// pixel wholly inside it has the picture's one colour (where two slices meet there is no lighter
// seam of two half-covered pixels).
TEST(ResizableImageTest, StretchedToPartPixelsShowsNoSeamWhereItsSlicesMeet) {
    const Rgba8 grey{90, 120, 150, 255};
    Image::Bytes px(9 * 9 * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = grey.r, px[i + 1] = grey.g, px[i + 2] = grey.b, px[i + 3] = 255;
    struct Case {
        double scale;
        Rect rect;
        bool turned;  // drawn through a quarter turn, as a landscape screen is
    } cases[] = {
        {1, Rect(0.5, 0.5, 40.5, 20.5), false},    {2, Rect(3, 4, 40.3, 20.45), false},
        {2, Rect(0.25, 0.75, 33.3, 41.7), false},  {3, Rect(1.1, 2.2, 25.35, 18.6), false},
        {2, Rect(2.3, 1.6, 30.3, 22.7), true},
    };
    for (const Case& c : cases) {
        for (const EdgeInsets& caps : {EdgeInsets{3, 3, 3, 3}, EdgeInsets{2.5, 1.5, 3, 4}}) {
            auto img = Image::fromPixels(px, 9, 9, 1)->resizable(caps);
            ImageContext ctx(Size{50, 50}, c.scale, true);
            Painter& p = ctx.painter();
            p.fillRect(Rect(0, 0, 50, 50), Color::white());
            if (c.turned) {
                p.translate(50, 0);
                p.rotate(M_PI / 2);
            }
            p.drawImage(*img, c.rect);
            auto out = ctx.makeImage();
            // The device pixels wholly inside the drawn rectangle.
            Rect dev = c.rect;
            if (c.turned) dev = Rect(50 - c.rect.maxY(), c.rect.minX(), c.rect.height(), c.rect.width());
            const int x0 = int(std::ceil(dev.minX() * c.scale)), x1 = int(std::floor(dev.maxX() * c.scale));
            const int y0 = int(std::ceil(dev.minY() * c.scale)), y1 = int(std::floor(dev.maxY() * c.scale));
            int off = 0;
            std::string first;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const Rgba8 q = out->pixel(x, y);
                    if (std::abs(q.r - grey.r) + std::abs(q.g - grey.g) + std::abs(q.b - grey.b) > 3) {
                        if (!off++) first = std::to_string(x) + "," + std::to_string(y);
                    }
                }
            EXPECT_EQ(off, 0) << "scale " << c.scale << " rect " << c.rect.width() << "x" << c.rect.height()
                              << (c.turned ? " turned" : "") << ": first pixel off at " << first;
        }
    }
}

TEST(CommittedArtworkTest, ABubbleStretchedByItsCapsKeepsItsTail) {
    // The own-message bubble: left cap 5, top cap 35; its tail sits on the right at y 14..24.
    auto bubble = Image::named("Resource.bundle/images/EMChat/ChatView/sender_bubble/chat_sender_bg")->stretchable(5, 35);
    for (Size s : {Size{60, 50}, Size{200, 52}, Size{120, 160}}) {
        ImageContext ctx(s, 2);
        ctx.painter().drawImage(*bubble, Rect(0, 0, s.width, s.height));
        auto out = ctx.makeImage();
        const int w = out->pixelWidth(), h = out->pixelHeight();
        EXPECT_GT(out->pixel(w - 3, 38).a, 200) << s.width << "x" << s.height << ": the tail's tip stays at the right edge";
        EXPECT_EQ(out->pixel(w - 3, 4).a, 0) << "above the tail";
        EXPECT_EQ(out->pixel(w / 2, h / 2).a, 255) << "body";
        EXPECT_EQ(out->pixel(0, 0).a, 0) << "rounded corner";
    }
}

}  // namespace
}  // namespace kit
