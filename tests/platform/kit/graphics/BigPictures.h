#pragma once
// Pictures whose files are small and whose pixels are many, as a hostile sender
// makes them: a PNG of one colour (a 6300 x 6300 one is 170 KB), written
// row by row so that its pixels are never in memory at once, a JPEG of four
// coloured quadrants (sequential, or progressive), and a progressive one of
// many scans, each of which has the decoder pass over every block.
#include <png.h>
#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/kit/graphics/Image.h"

namespace kit::test {

// The quadrants' colours: top left, top right, bottom left, bottom right.
inline constexpr Rgba8 kQuadrants[4] = {{230, 40, 40, 255}, {40, 200, 60, 255}, {40, 60, 220, 255}, {240, 220, 40, 255}};

inline Image::Bytes flatPng(uint32_t width, uint32_t height, Rgba8 colour = {90, 160, 230, 255}) {
    Image::Bytes out;
    std::vector<uint8_t> row(size_t(width) * 4);
    for (uint32_t x = 0; x < width; ++x) {
        row[4 * x] = colour.r, row[4 * x + 1] = colour.g, row[4 * x + 2] = colour.b, row[4 * x + 3] = colour.a;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* bytes = static_cast<Image::Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The colour at (x, y) of a width x height picture of the quadrants.
inline Rgba8 quadrantAt(int x, int y, int width, int height) {
    return kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
}

inline Image::Bytes quadrantJpeg(int width, int height, bool progressive = false) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba8 c = quadrantAt(x, y, width, height);
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    Image::Bytes out;
    if (tj && tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &buf, &size, TJSAMP_420, 80,
                                 progressive ? TJFLAG_PROGRESSIVE : 0) == 0)
        out.assign(buf, buf + size);
    if (buf) tjFree(buf);
    if (tj) tjDestroy(tj);
    return out;
}

// Where the first scan of a JPEG begins (its SOS marker) and where its data ends (the next
// marker that is not a restart); {0, 0} when there is none.
inline std::pair<size_t, size_t> firstScan(const Image::Bytes& jpeg) {
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const size_t length = (size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] != 0xDA) {
            i += 2 + length;
            continue;
        }
        size_t end = i + 2 + length;
        while (end + 1 < jpeg.size() &&
               !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
            ++end;
        return {i, end};
    }
    return {0, 0};
}

// quadrantJpeg's progressive file with its first scan (the DC of every component) repeated
// at full precision before the end, `copies` times: valid to the decoder, a few bytes each.
inline Image::Bytes manyScansJpeg(int width, int height, int copies) {
    const Image::Bytes jpeg = quadrantJpeg(width, height, true);
    const auto [begin, end] = firstScan(jpeg);
    if (!end || jpeg.size() < 2) return {};
    Image::Bytes scan(jpeg.begin() + std::ptrdiff_t(begin), jpeg.begin() + std::ptrdiff_t(end));
    const size_t header = 2 + ((size_t(scan[2]) << 8) | scan[3]);
    scan[header - 1] = 0;  // successive approximation: none
    Image::Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int c = 0; c < copies; ++c) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), jpeg.end() - 2, jpeg.end());
    return out;
}

}  // namespace kit::test
