// The live view's conversion against libswscale itself: the same bytes for every luma and
// chroma value, both colour ranges and the stream sizes the relay serves; refused where
// swscale would take another path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kit/ffmpeg/FfmpegPointers.h"
#include "platform/kit/ffmpeg/YuvToBgra.h"

namespace {

using kit::ffmpeg::lib;
using kit::ffmpeg::YuvToBgra;

// Planes of one picture (rows padded as the decoder pads them) and the BGRA both ways.
struct YuvPlanes {
    int width, height;
    // Luma, then U, then V. At width 360 each stride is longer than its row (384 and 192 for 360
    // and 180); at 1920 there is no gap between rows.
    int strides[3];
    kit::ffmpeg::BytesPtr planes[3];

    YuvPlanes(int w, int h) : width(w), height(h), strides{Pad(w), Pad(w / 2), Pad(w / 2)} {
        for (int p = 0; p < 3; ++p) {
            // The 64 spare bytes are room for a vector read that runs past the last row: at width
            // 1920 the stride adds no slack.
            planes[p].reset(static_cast<uint8_t*>(lib().av_malloc(bytes(p) + 64)));
            src[p] = planes[p].get();
        }
    }
    // Rounds up to a multiple of 64: 360 gives 423 / 64 * 64 = 384, and 1920 stays 1920.
    static int Pad(int n) { return (n + 63) / 64 * 64; }
    size_t bytes(int p) const { return size_t(strides[p]) * size_t(p == 0 ? height : height / 2); }
    uint8_t* plane(int p) { return planes[p].get(); }
    const uint8_t* const* data() const { return src; }
    // Borrowed pointers into planes, in the four entries sws_scale takes, the last left null. The
    // initializer runs before the constructor's body, which then sets the first three.
    const uint8_t* src[4] = {};
};

// Every (y, u, v): each 2x2 block holds one chroma pair and four luma values, 64 blocks a pair.
void FillEveryYuvValue(YuvPlanes& p) {
    long block = 0;
    for (int by = 0; by < p.height / 2; ++by)
        for (int bx = 0; bx < p.width / 2; ++bx, ++block) {
            // Block 70 holds pair 1 (70 / 64) and luma 24 (70 % 64 * 4): U 1, V 0 and lumas 24 to
            // 27. The modulo starts the pairs over once a picture has more than 65536 * 64 blocks.
            const int pair = int(block / 64) % 65536, luma = int(block % 64) * 4;
            p.plane(1)[by * p.strides[1] + bx] = uint8_t(pair & 255);
            p.plane(2)[by * p.strides[2] + bx] = uint8_t(pair >> 8);
            // i / 2 picks the row in the block and i % 2 the column. The largest value is 252 + 3
            // = 255, so nothing wraps.
            for (int i = 0; i < 4; ++i)
                p.plane(0)[(2 * by + i / 2) * p.strides[0] + 2 * bx + i % 2] = uint8_t(luma + i);
        }
}

// A moving picture's worth of values: a smooth ramp with noise, as a camera gives.
void FillYuvScene(YuvPlanes& p) {
    uint32_t s = 12345;
    for (int pl = 0; pl < 3; ++pl)
        for (size_t i = 0; i < p.bytes(pl); ++i) {
            s = s * 1103515245u + 12345u;
            // The ramp climbs 7 every 5 bytes and wraps at 256; the top byte of s adds 0 to 31.
            // Row padding is filled as well.
            p.plane(pl)[i] = uint8_t((i * 7 / 5 + (s >> 24) / 8) & 255);
        }
}

// The reference picture. Source and destination sizes are equal, so swscale changes the pixel
// format without resizing.
std::vector<uint8_t> SwscaleToBgra(const YuvPlanes& p, AVPixelFormat format, int dstStride) {
    kit::ffmpeg::SwsPtr sws(lib().sws_getContext(p.width, p.height, format, p.width, p.height, AV_PIX_FMT_BGRA,
                                                 SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    std::vector<uint8_t> out(size_t(dstStride) * size_t(p.height), 0);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {dstStride, 0, 0, 0};
    const int srcStrides[4] = {p.strides[0], p.strides[1], p.strides[2], 0};
    lib().sws_scale(sws.get(), p.data(), srcStrides, 0, p.height, dst, dstStrides);
    return out;
}

TEST(YuvToBgraTest, WritesWhatSwscaleWritesForEveryValueBothRangesAndTheRelaysSizes) {
    ASSERT_TRUE(kit::ffmpeg::available());
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here: the decoder keeps swscale";
    // Covering every value takes 65536 * 64 = 4,194,304 blocks, exactly the 1024 * 4096 of a 2048
    // x 8192 picture. The other sizes hold fewer, so they get the scene.
    const struct {
        int width, height;
        bool everyValue;
    } cases[] = {{2048, 8192, true}, {1920, 1080, false}, {1280, 720, false}, {704, 576, false}, {360, 240, false}};
    for (const auto& c : cases)
        for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P}) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                         (format == AV_PIX_FMT_YUVJ420P ? " full range" : " video range"));
            YuvPlanes p(c.width, c.height);
            c.everyValue ? FillEveryYuvValue(p) : FillYuvScene(p);
            // A row longer than the picture's: the converter writes the picture's bytes only.
            const int dstStride = YuvPlanes::Pad(c.width * 4) + 64;
            const std::vector<uint8_t> expected = SwscaleToBgra(p, format, dstStride);

            // Same parameters as the context inside SwscaleToBgra, so both outputs come from the
            // same conversion. Declared before the converter, it outlives it.
            const kit::ffmpeg::SwsPtr sws(lib().sws_getContext(c.width, c.height, format, c.width, c.height,
                                                                AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr,
                                                                nullptr));
            std::unique_ptr<YuvToBgra> converter = YuvToBgra::make(sws.get(), c.width, c.height, format);
            ASSERT_TRUE(converter);
            // The filler marks the tail of each row: at width 360 a row has 1440 picture bytes in
            // a stride of 1536, so 96 bytes must still be 0xAB afterwards.
            std::vector<uint8_t> got(expected.size(), 0xAB);
            const int srcStrides[3] = {p.strides[0], p.strides[1], p.strides[2]};
            converter->convert(p.data(), srcStrides, got.data(), dstStride);
            // Counted, not expected one by one: the largest case compares 67 million bytes, and
            // each wrong one would print a failure.
            size_t differing = 0, tailTouched = 0;
            for (int row = 0; row < c.height; ++row) {
                const size_t at = size_t(row) * size_t(dstStride);
                for (int i = 0; i < c.width * 4; ++i) differing += got[at + size_t(i)] != expected[at + size_t(i)];
                for (int i = c.width * 4; i < dstStride; ++i) tailTouched += got[at + size_t(i)] != 0xAB;
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_EQ(tailTouched, 0u);
        }
}

TEST(YuvToBgraTest, RefusesWhatSwscaleConvertsAnotherWay) {
    ASSERT_TRUE(kit::ffmpeg::available());
    // Each row departs from 1920 x 1080 YUV420P, which the test above has accepted, in one
    // property; 1918 leaves 6 pixels over after 239 groups of 8.
    const struct {
        int width, height;
        AVPixelFormat format;
        const char* why;
    } cases[] = {
        {1920, 1081, AV_PIX_FMT_YUV420P, "odd height"},
        {1918, 1080, AV_PIX_FMT_YUV420P, "width not in 8-pixel groups"},
        {1920, 1080, AV_PIX_FMT_YUV422P, "not 4:2:0"},
        {1920, 1080, AV_PIX_FMT_NV12, "not planar chroma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const kit::ffmpeg::SwsPtr sws(lib().sws_getContext(c.width, c.height, c.format, c.width, c.height,
                                                            AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr,
                                                            nullptr));
        // swscale must accept the input itself, or the refusal below could be due to a null
        // context.
        ASSERT_TRUE(sws);
        EXPECT_FALSE(YuvToBgra::make(sws.get(), c.width, c.height, c.format));
    }
    // Nor without a context.
    EXPECT_FALSE(YuvToBgra::make(nullptr, 1920, 1080, AV_PIX_FMT_YUV420P));
}

}  // namespace
