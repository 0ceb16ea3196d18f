#include "platform/kit/ffmpeg/YuvToBgra.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VYR_YUV_AVX2 1
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/kit/ffmpeg/FfmpegPointers.h"

namespace kit::ffmpeg {

namespace {

using Coefficients = YuvToBgra::Coefficients;

// A 16.16 figure as the 16-bit fixed point swscale keeps, rounded and clipped.
int16_t ToInt16(int64_t f) { return int16_t(std::clamp<int64_t>((f + (1 << 15)) >> 16, -0x8000, 0x7fff)); }

// The coefficients swscale's vector path uses for this context: from its inverse matrix, the
// source range, brightness, contrast and saturation.
bool CoefficientsOf(SwsContext* sws, Coefficients& k) {
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (lib().sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                       &saturation) < 0 ||
        !inverse)
        return false;
    int64_t crv = inverse[0], cbu = inverse[1], cgu = -inverse[2], cgv = -inverse[3];
    int64_t cy = 1 << 16, oy = 0;
    if (!srcRange) {
        cy = cy * 255 / 219;
        oy = int64_t(16) << 16;
    } else {
        crv = crv * 224 / 255;
        cbu = cbu * 224 / 255;
        cgu = cgu * 224 / 255;
        cgv = cgv * 224 / 255;
    }
    cy = (cy * contrast) >> 16;
    crv = (crv * contrast * saturation) >> 32;
    cbu = (cbu * contrast * saturation) >> 32;
    cgu = (cgu * contrast * saturation) >> 32;
    cgv = (cgv * contrast * saturation) >> 32;
    oy -= int64_t(256) * brightness;
    k.y = ToInt16(cy * (1 << 13));
    k.vr = ToInt16(crv * (1 << 13));
    k.ub = ToInt16(cbu * (1 << 13));
    k.vg = ToInt16(cgv * (1 << 13));
    k.ug = ToInt16(cgu * (1 << 13));
    k.yOffset = ToInt16(oy * (1 << 3));
    k.uOffset = k.vOffset = 128 << 3;
    return true;
}

int16_t MulHigh(int16_t a, int16_t b) { return int16_t((int32_t(a) * b) >> 16); }
int16_t AddSaturated(int a, int b) { return int16_t(std::clamp(a + b, -0x8000, 0x7fff)); }
uint8_t ToByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Pixels [from, to) of one row, one at a time, with the vector path's arithmetic.
void ConvertPixels(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out,
                   int from, int to) {
    for (int x = from; x < to; ++x) {
        const int16_t cb = AddSaturated(u[x >> 1] << 3, -k.uOffset);
        const int16_t cr = AddSaturated(v[x >> 1] << 3, -k.vOffset);
        const int16_t luma = MulHigh(int16_t((y[x] << 3) - k.yOffset), k.y);
        const int16_t green = AddSaturated(MulHigh(cb, k.ug), MulHigh(cr, k.vg));
        uint8_t* p = out + 4 * x;
        p[0] = ToByte(AddSaturated(luma, MulHigh(cb, k.ub)));
        p[1] = ToByte(AddSaturated(luma, green));
        p[2] = ToByte(AddSaturated(luma, MulHigh(cr, k.vr)));
        p[3] = 255;
    }
}

#ifdef VYR_YUV_AVX2
// One channel of 32 pixels from the even and odd pixels' luma and their pairs' chroma term,
// saturated to bytes. After packing, each 128-bit lane holds 8 even pixels then 8 odd ones: the
// shuffle puts them back in pixel order.
__attribute__((target("avx2"))) inline __m256i Channel(__m256i even, __m256i odd, __m256i chroma,
                                                       __m256i interleave) {
    return _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_adds_epi16(even, chroma), _mm256_adds_epi16(odd, chroma)), interleave);
}

// One row, 32 pixels a step; the rest of the row one at a time.
__attribute__((target("avx2"))) void ConvertRow(const Coefficients& k, const uint8_t* y, const uint8_t* u,
                                                const uint8_t* v, uint8_t* out, int width) {
    const __m256i cy = _mm256_set1_epi16(k.y), cvr = _mm256_set1_epi16(k.vr), cub = _mm256_set1_epi16(k.ub);
    const __m256i cvg = _mm256_set1_epi16(k.vg), cug = _mm256_set1_epi16(k.ug);
    const __m256i oy = _mm256_set1_epi16(k.yOffset), ou = _mm256_set1_epi16(k.uOffset),
                  ov = _mm256_set1_epi16(k.vOffset);
    const __m256i lowByte = _mm256_set1_epi16(0xff), opaque = _mm256_set1_epi8(-1);
    const __m256i interleave = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2,
                                                10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const int whole = width & ~31;
    for (int x = 0; x < whole; x += 32) {
        const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
        // Word i of the chroma is the pair of pixels 2i, 2i+1, as word i of the even and odd luma below.
        __m256i cb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2)));
        __m256i cr = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2)));
        cb = _mm256_subs_epi16(_mm256_slli_epi16(cb, 3), ou);
        cr = _mm256_subs_epi16(_mm256_slli_epi16(cr, 3), ov);
        const __m256i even =
            _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(_mm256_and_si256(luma, lowByte), 3), oy), cy);
        const __m256i odd =
            _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(_mm256_srli_epi16(luma, 8), 3), oy), cy);
        const __m256i blue = _mm256_mulhi_epi16(cb, cub), red = _mm256_mulhi_epi16(cr, cvr);
        const __m256i green = _mm256_adds_epi16(_mm256_mulhi_epi16(cb, cug), _mm256_mulhi_epi16(cr, cvg));
        const __m256i b = Channel(even, odd, blue, interleave), g = Channel(even, odd, green, interleave),
                      r = Channel(even, odd, red, interleave);
        const __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
        const __m256i raLow = _mm256_unpacklo_epi8(r, opaque), raHigh = _mm256_unpackhi_epi8(r, opaque);
        // Pixels 0-3 and 16-19, 4-7 and 20-23, 8-11 and 24-27, 12-15 and 28-31.
        const __m256i p0 = _mm256_unpacklo_epi16(bgLow, raLow), p1 = _mm256_unpackhi_epi16(bgLow, raLow);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, raHigh), p3 = _mm256_unpackhi_epi16(bgHigh, raHigh);
        __m256i* dst = reinterpret_cast<__m256i*>(out + 4 * x);
        _mm256_storeu_si256(dst, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
        _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
        _mm256_storeu_si256(dst + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    ConvertPixels(k, y, u, v, out, whole, width);
}
#else
// No vector path here: make() gives nothing, and this is never reached.
void ConvertRow(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int width) {
    ConvertPixels(k, y, u, v, out, 0, width);
}
#endif

// Bytes from av_malloc, aligned as the decoder's planes and the picture pool's rows are.
BytesPtr Bytes(size_t n) { return BytesPtr(static_cast<uint8_t*>(lib().av_malloc(n))); }
int Aligned(int bytes) { return (bytes + 63) / 64 * 64; }

}  // namespace

std::unique_ptr<YuvToBgra> YuvToBgra::make(SwsContext* sws, int width, int height, AVPixelFormat format) {
    if (!sws || (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P)) return nullptr;
    if (width <= 0 || height <= 0 || width % 8 != 0 || height % 2 != 0) return nullptr;
#ifdef VYR_YUV_AVX2
    if (!__builtin_cpu_supports("avx2")) return nullptr;
#else
    return nullptr;
#endif
    Coefficients k;
    if (!CoefficientsOf(sws, k)) return nullptr;
    std::unique_ptr<YuvToBgra> converter(new YuvToBgra(k, width, height));

    // The check picture: every byte of every plane from a fixed pseudo-random sequence, which at
    // any usual size meets each luma and chroma value many times over.
    const int strides[3] = {Aligned(width), Aligned(width / 2), Aligned(width / 2)};
    const size_t sizes[3] = {size_t(strides[0]) * size_t(height), size_t(strides[1]) * size_t(height / 2),
                             size_t(strides[2]) * size_t(height / 2)};
    BytesPtr planes[3] = {Bytes(sizes[0] + 64), Bytes(sizes[1] + 64), Bytes(sizes[2] + 64)};
    const int dstStride = Aligned(width * 4);
    const size_t dstSize = size_t(dstStride) * size_t(height);
    // Ours is checked a row at a time: a second whole picture would only raise the play's peak memory.
    BytesPtr theirs = Bytes(dstSize + 64), ours = Bytes(size_t(dstStride) + 64);
    if (!planes[0] || !planes[1] || !planes[2] || !theirs || !ours) return nullptr;
    uint32_t state = 2463534242u;
    for (int p = 0; p < 3; ++p)
        for (size_t i = 0; i < sizes[p]; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            planes[p].get()[i] = uint8_t(state >> 11);
        }
    const uint8_t* src[4] = {planes[0].get(), planes[1].get(), planes[2].get(), nullptr};
    const int srcStrides[4] = {strides[0], strides[1], strides[2], 0};
    uint8_t* dst[4] = {theirs.get(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {dstStride, 0, 0, 0};
    if (lib().sws_scale(sws, src, srcStrides, 0, height, dst, dstStrides) != height) return nullptr;
    for (int row = 0; row < height; ++row) {
        converter->convertRows(src, srcStrides, ours.get(), 0, row, 1);
        if (std::memcmp(theirs.get() + size_t(row) * size_t(dstStride), ours.get(), size_t(width) * 4) != 0)
            return nullptr;
    }
    return converter;
}

void YuvToBgra::convert(const uint8_t* const planes[], const int strides[], uint8_t* dst, int dstStride) const {
    convertRows(planes, strides, dst, dstStride, 0, height_);
}

void YuvToBgra::convertRows(const uint8_t* const planes[], const int strides[], uint8_t* dst, int dstStride,
                            int first, int count) const {
    for (int row = first; row < first + count; ++row)
        ConvertRow(k_, planes[0] + ptrdiff_t(row) * strides[0], planes[1] + ptrdiff_t(row / 2) * strides[1],
                   planes[2] + ptrdiff_t(row / 2) * strides[2], dst + ptrdiff_t(row - first) * dstStride, width_);
}

}  // namespace kit::ffmpeg
