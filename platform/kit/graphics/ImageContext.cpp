#include "platform/kit/graphics/ImageContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
int pixels(double points, double scale) { return std::max(0, int(std::lround(points * scale))); }
}  // namespace

ImageContext::ImageContext(Size size, double scale, bool opaque)
    : size_(size),
      scale_(scale > 0 ? scale : 1),
      opaque_(opaque),
      pw_(pixels(size.width, scale_)),
      ph_(pixels(size.height, scale_)),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw_, ph_)),
      cr_(cairo_create(surface_)),
      painter_(cr_) {
    cairo_scale(cr_, scale_, scale_);
}

ImageContext::~ImageContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

const uint8_t* ImageContext::pixelData() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

int ImageContext::pixelStride() const { return cairo_image_surface_get_stride(surface_); }

std::shared_ptr<Image> ImageContext::makeImage() const {
    cairo_surface_flush(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    Image::Bytes out(size_t(pw_) * ph_ * 4);
    for (int y = 0; y < ph_; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint8_t* o = out.data() + size_t(y) * pw_ * 4;
        for (int x = 0; x < pw_; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (!opaque_ && a != 0 && a != 255) {
                r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
            }
            o[4 * x] = uint8_t(r);
            o[4 * x + 1] = uint8_t(g);
            o[4 * x + 2] = uint8_t(b);
            o[4 * x + 3] = opaque_ ? 255 : uint8_t(a);  // opaque: composited over black
        }
    }
    return Image::fromPixels(std::move(out), pw_, ph_, scale_);
}

}  // namespace kit
