#pragma once
// A bitmap to draw into (UIGraphicsBeginImageContextWithOptions): a size in
// points at a scale, a painter in points, and the finished image.

#include <memory>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/graphics/Painter.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace kit {

class ImageContext {
public:
    // An opaque context keeps no alpha: what is not drawn comes out black.
    ImageContext(Size size, double scale = 1, bool opaque = false);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    Painter& painter() { return painter_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pw_; }
    int pixelHeight() const { return ph_; }

    // The pixels drawn so far, as stored: premultiplied 32-bit in the display's own order (blue,
    // green, red, alpha in memory), rows pixelStride() bytes apart.
    const uint8_t* pixelData() const;
    int pixelStride() const;

    // A snapshot of what was drawn so far, as an image of this scale.
    std::shared_ptr<Image> makeImage() const;
    // The finished drawing as an image of this scale, its pixels handed over as they are
    // (no copy); nothing drawn afterwards shows. Call it once.
    std::shared_ptr<Image> takeImage();

private:
    Size size_;
    double scale_;
    bool opaque_;
    int pw_, ph_;
    int stride_;
    size_t bufferSize_;
    // Ours until takeImage hands it over; it goes back to the pool of buffers with the image.
    uint8_t* buffer_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    Painter painter_;
};

}  // namespace kit
