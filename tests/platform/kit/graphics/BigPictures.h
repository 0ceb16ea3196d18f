#pragma once
// Pictures whose files are small and whose pixels are many, as a hostile sender
// makes them: a PNG of one colour (a 6300 x 6300 one is 170 KB), written
// row by row so that its pixels are never in memory at once, and a JPEG of four
// coloured quadrants (sequential, or progressive).
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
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

inline Image::Bytes quadrantJpeg(int width, int height, bool progressive = false) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba8 c = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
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

}  // namespace kit::test
