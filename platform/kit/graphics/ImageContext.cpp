#include "platform/kit/graphics/ImageContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace kit {

namespace {
int pixels(double points, double scale) { return std::max(0, int(std::lround(points * scale))); }

// Drawings of one size follow each other (a window painted again and again): the pixel buffers
// of drawings that are gone are kept for the next ones, which then clear them instead of
// faulting in fresh pages. A few buffers at most; any thread may give one back.
class BufferPool {
public:
    static uint8_t* take(size_t size) {
        std::lock_guard<std::mutex> lock(mutex());
        auto& kept = buffers();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->first != size) continue;
            uint8_t* p = it->second;
            kept.erase(it);
            return p;
        }
        return static_cast<uint8_t*>(std::aligned_alloc(kAlign, (size + kAlign - 1) / kAlign * kAlign));
    }
    static void give(uint8_t* p, size_t size) {
        if (!p) return;
        std::lock_guard<std::mutex> lock(mutex());
        auto& kept = buffers();
        kept.insert(kept.begin(), {size, p});
        if (kept.size() > kKept) {
            std::free(kept.back().second);
            kept.pop_back();
        }
    }

private:
    static constexpr size_t kAlign = 64;
    static constexpr size_t kKept = 3;
    // Never destroyed: images may give their buffers back while the process ends.
    static std::mutex& mutex() {
        static auto* m = new std::mutex;
        return *m;
    }
    static std::vector<std::pair<size_t, uint8_t*>>& buffers() {
        static auto* b = new std::vector<std::pair<size_t, uint8_t*>>;
        return *b;
    }
};

}  // namespace

ImageContext::ImageContext(Size size, double scale, bool opaque)
    : size_(size),
      scale_(scale > 0 ? scale : 1),
      opaque_(opaque),
      pw_(pixels(size.width, scale_)),
      ph_(pixels(size.height, scale_)),
      stride_(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw_)),
      bufferSize_(size_t(std::max(stride_, 4)) * size_t(std::max(ph_, 1))),
      buffer_(BufferPool::take(bufferSize_)),
      surface_(nullptr),
      cr_(nullptr),
      painter_(nullptr) {
    // Transparent to start with, as a fresh surface is.
    if (buffer_ && stride_ > 0) {
        std::memset(buffer_, 0, bufferSize_);
        surface_ = cairo_image_surface_create_for_data(buffer_, CAIRO_FORMAT_ARGB32, pw_, ph_, stride_);
    } else {
        // No room (or a size cairo refuses): an error surface, on which drawing does nothing.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw_, ph_);
    }
    cr_ = cairo_create(surface_);
    painter_ = Painter(cr_);
    cairo_scale(cr_, scale_, scale_);
}

ImageContext::~ImageContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    BufferPool::give(buffer_, bufferSize_);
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

std::shared_ptr<Image> ImageContext::takeImage() {
    // An opaque drawing comes out over black, which the copy does.
    if (opaque_ || !buffer_ || cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return makeImage();
    cairo_surface_flush(surface_);
    // Whatever is drawn from now on goes nowhere: the pixels are the image's.
    cairo_surface_finish(surface_);
    uint8_t* pixels = std::exchange(buffer_, nullptr);
    const size_t size = bufferSize_;
    std::shared_ptr<const uint8_t> bytes(pixels, [size](const uint8_t* p) { BufferPool::give(const_cast<uint8_t*>(p), size); });
    return Image::wrap(std::move(bytes), pw_, ph_, size_t(stride_), PixelLayout::PremultipliedARGB, scale_);
}

}  // namespace kit
