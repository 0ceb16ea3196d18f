#pragma once
// An immutable picture: pixels, a scale (pixels per point) and an orientation.
//
// Pixels are RGBA with straight alpha, RGB, BGRX (the display's own 32-bit
// format: blue, green, red and an unused byte, always opaque; the painter and
// the desktop window use such pixels as they are), or the painter's own
// premultiplied 32-bit words (a finished drawing handed over without a copy;
// read back as straight alpha), in rows of `stride` bytes. They
// are shared, never copied, between an image and the variants made from it
// (resizable, orientation, rendering mode), and an image can wrap bytes it does
// not own (a decoded video picture) without copying them: the owner hands a
// shared pointer and must not write to the bytes afterwards.
//
// Images are looked up by name under the resources folder (`named`). A name
// that resolves to no file gives a placeholder image that remembers the name,
// so screens run and tests can ask which image a view shows before artwork
// exists. Decoding and encoding are thread-safe; an image is painted on the
// main thread (its painting surface is built once, on first use).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };
// PremultipliedARGB: native 32-bit words alpha << 24 | red << 16 | green << 8 | blue, the colours
// multiplied by alpha (as the painter draws).
enum class PixelLayout { RGBA, RGB, BGRX, PremultipliedARGB };
enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};

class Image {
public:
    using Bytes = std::vector<uint8_t>;

    // A transparent image of pixelWidth x pixelHeight pixels.
    static std::shared_ptr<Image> create(int pixelWidth, int pixelHeight, double scale = 1);
    // Takes tightly packed straight-alpha RGBA pixels (size must be w*h*4).
    static std::shared_ptr<Image> fromPixels(Bytes rgba, int pixelWidth, int pixelHeight, double scale = 1);
    // Wraps external pixels without copying them; nullptr on inconsistent arguments.
    static std::shared_ptr<Image> wrap(std::shared_ptr<const uint8_t> bytes, int pixelWidth, int pixelHeight,
                                       size_t stride, PixelLayout layout, double scale = 1);
    // PNG or JPEG, told apart by their first bytes; nullptr when the data is neither or broken (a
    // JPEG of more than 500 scans counts as broken: it is made to keep the decoder busy).
    static std::shared_ptr<Image> decode(const uint8_t* data, size_t size, double scale = 1);
    static std::shared_ptr<Image> decode(const Bytes& data, double scale = 1) {
        return decode(data.data(), data.size(), scale);
    }
    // A file; the scale is 2 or 3 when the file name ends in "@2x"/"@3x" before the extension.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // Asked now and then while a long decode runs (on the decoding thread): true ends the decode
    // where it has got to, without a picture.
    using Stop = std::function<bool()>;
    // For a view that shows the picture at most `maxSide` pixels on its longer side (a thumbnail):
    // the picture reduced to fit maxSide x maxSide, its aspect kept (scale 1), or nullptr. JPEG is
    // scaled while it decodes (libjpeg-turbo's DCT scaling), then averaged down to the size; PNG
    // and a JPEG of several scans (progressive), which the decoders hold whole, are decoded only
    // when the header promises at most 16 x maxSide x maxSide pixels (a thumbnail far larger than
    // its view is refused unread). A picture that fits already comes out as decode() gives it.
    static std::shared_ptr<Image> decodeFitting(const uint8_t* data, size_t size, int maxSide,
                                                const Stop& stopped = {});
    static std::shared_ptr<Image> fromFileFitting(const std::string& path, int maxSide, const Stop& stopped = {});

    // imageNamed: "ico_back", "bg.png", "Resource.bundle/images/Common/back.png". Looked up under
    // resourcesRoot()/images as given, then with "@2x.png", ".png" and ".jpg" added. A miss gives a
    // placeholder (never nullptr). Found images are cached by name.
    static std::shared_ptr<Image> named(const std::string& name);
    // The file a name resolves to, or "" when none exists.
    static std::string pathForName(const std::string& name);
    // The visible stand-in for a missing image.
    static std::shared_ptr<Image> placeholder(const std::string& name);
    // Defaults to $VYR_RESOURCES, else the repository's resources folder.
    static std::string resourcesRoot();
    static void setResourcesRoot(const std::string& root);  // also empties the name cache

    // Encoders; JPEG quality is a fraction 0..1 (as UIImageJPEGRepresentation).
    Bytes pngData() const;
    Bytes jpegData(double quality) const;
    bool writePNG(const std::string& path) const;

    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    size_t stride() const { return stride_; }
    PixelLayout layout() const { return layout_; }
    // Every pixel is opaque by its layout (RGB, BGRX): a video picture.
    bool isOpaque() const { return layout_ == PixelLayout::RGB || layout_ == PixelLayout::BGRX; }
    static size_t bytesPerPixel(PixelLayout layout) { return layout == PixelLayout::RGB ? 3 : 4; }
    const uint8_t* bytes() const { return bytes_.get(); }
    // Straight-alpha pixel; transparent outside the image.
    Rgba8 pixel(int x, int y) const;
    // Tightly packed straight-alpha RGBA copy.
    Bytes rgbaPixels() const;

    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // In points, as displayed: left and right orientations swap the pixel axes.
    Size size() const;

    // Where the image came from: the name it was asked for (named) or the file path.
    const std::string& name() const { return name_; }
    bool isPlaceholder() const { return placeholder_; }

    // resizableImageWithCapInsets: the caps (in points) keep their size, the middle stretches.
    std::shared_ptr<Image> resizable(const EdgeInsets& capInsets) const;
    // stretchableImageWithLeftCapWidth:topCapHeight: one point after the caps stretches.
    std::shared_ptr<Image> stretchable(double leftCapWidth, double topCapHeight) const;
    bool isResizable() const { return resizable_; }
    const EdgeInsets& capInsets() const { return caps_; }

    std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;
    ImageRenderingMode renderingMode() const { return renderingMode_; }
    std::shared_ptr<Image> withOrientation(ImageOrientation o, double scale) const;

    // A new image (scale 1, orientation up) of the stored pixels inside rect (in pixels, clamped to
    // the image); nullptr when empty.
    std::shared_ptr<Image> cropped(const Rect& pixelRect) const;
    // The picture drawn into a new image of exactly `size` points at `scale`, stretched.
    std::shared_ptr<Image> scaledTo(Size size, double scale = 1) const;

private:
    friend cairo_surface_t* cairoSurfaceOf(const Image& image);
    friend cairo_surface_t* cairoScaledSurfaceOf(const Image& image, int w, int h);
    struct Store;
    Image() = default;
    std::shared_ptr<Image> clone() const;

    std::shared_ptr<const uint8_t> bytes_;
    std::shared_ptr<Store> store_;  // painting surface cache, shared by variants
    int w_ = 0, h_ = 0;
    size_t stride_ = 0;
    PixelLayout layout_ = PixelLayout::RGBA;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    EdgeInsets caps_;
    bool resizable_ = false;
    bool placeholder_ = false;
    std::string name_;
};

// The premultiplied cairo surface of an image's pixels (built once, owned by the image).
cairo_surface_t* cairoSurfaceOf(const Image& image);
// The whole picture resampled (bilinear, edges padded) to w x h device pixels, kept by the image
// for its next draw at that size, or nothing: a new reference, or nothing on the first draw at a
// size (drawn directly then) and for sizes too large to keep. A stretched background then costs
// a copy per paint rather than a resampling.
cairo_surface_t* cairoScaledSurfaceOf(const Image& image, int w, int h);

}  // namespace kit
