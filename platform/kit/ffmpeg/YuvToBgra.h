#pragma once
// Planar 4:2:0 YUV (the H.264 decoder's pictures) to packed 32-bit BGRA with an opaque fourth
// byte: byte for byte what libswscale writes for the same conversion, in about half its time.
// It is the same fixed-point arithmetic as swscale's vector path (16-bit products keeping the
// high half, saturating sums, with the coefficients swscale derives from its context's colour
// matrix and range), done on 32 pixels a step with AVX2 instead of 16.
//
// A converter is made for one swscale context and one picture size, and only where it is
// known to agree: the processor has AVX2, the sizes are even and the width a whole number of
// 8-pixel groups (elsewhere swscale takes other paths), and a check picture of that size
// covering the whole value range converts the same both ways. Otherwise make() gives nothing
// and the caller keeps swscale.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace kit::ffmpeg {

class YuvToBgra {
public:
    // For `sws`, made to convert `width` x `height` pictures of `format` (yuv420p or its full
    // range form) to BGRA of the same size; null where it would not agree with it.
    static std::unique_ptr<YuvToBgra> make(SwsContext* sws, int width, int height, AVPixelFormat format);

    // One picture of the size made for: rows `dstStride` bytes apart, `width` x 4 bytes each
    // written (the rest of a row is left as it was).
    void convert(const uint8_t* const planes[], const int strides[], uint8_t* dst, int dstStride) const;

    // The coefficients, as swscale keeps them.
    struct Coefficients {
        int16_t y = 0, vr = 0, ub = 0, vg = 0, ug = 0, yOffset = 0, uOffset = 0, vOffset = 0;
    };

private:
    // Rows first.. of the picture, the first of them written at dst.
    void convertRows(const uint8_t* const planes[], const int strides[], uint8_t* dst, int dstStride, int first,
                     int count) const;

    YuvToBgra(const Coefficients& k, int width, int height) : k_(k), width_(width), height_(height) {}

    Coefficients k_;
    int width_;
    int height_;
};

}  // namespace kit::ffmpeg
