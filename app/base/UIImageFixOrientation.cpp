/*
 * Redraws pictures through one helper that paints the source into a fresh context, the callers
 * choosing the context's size and the rectangle to paint in. The proportional variants first work
 * out a centred rectangle, while the partial one draws at pixel size and then edits the bytes.
 * Cropping is the exception, as it asks the image itself and draws nothing.
 */
#include "app/base/UIImageFixOrientation.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/graphics/ImageContext.h"

namespace {

// `size` alone fixes the size of the result; `where` only places the picture in it and may reach
// past the edges, which the aspect fill relies on.
std::shared_ptr<kit::Image> drawnInto(const kit::Image& image, kit::Size size, const kit::Rect& where) {
    kit::ImageContext context(size, 1);
    context.painter().drawImage(image, where);
    return context.makeImage();
}

}  // namespace

std::shared_ptr<kit::Image> UIImageFixOrientation::fixOrientation(const std::shared_ptr<kit::Image>& image) {
    // Null comes back as null, and an upright image as the same shared object, not a copy.
    if (!image || image->orientation() == kit::ImageOrientation::Up) return image;
    // The painter turns the stored pixels by the orientation while it draws them.
    const kit::Size size = image->size();
    return drawnInto(*image, size, kit::Rect(0, 0, size.width, size.height));
}

std::shared_ptr<kit::Image> UIImageFixOrientation::scaleToSize(const kit::Image& image, kit::Size size) {
    return drawnInto(image, size, kit::Rect(0, 0, size.width, size.height));
}

std::shared_ptr<kit::Image> UIImageFixOrientation::imageByScalingToSize(const kit::Image& image, kit::Size size) {
    return scaleToSize(image, size);
}

namespace {

std::shared_ptr<kit::Image> scaledProportionally(const kit::Image& image, kit::Size target, bool fill) {
    const kit::Size source = image.size();
    // An empty source would make the ratios below divide by zero, so empty input skips them and is
    // drawn with an empty rectangle.
    if (source.isEmpty() || target.isEmpty()) return drawnInto(image, target, kit::Rect());
    const double widthFactor = target.width / source.width;
    const double heightFactor = target.height / source.height;
    // For 200x100 into 100x100 the factors are 0.5 and 1. Fit takes 0.5, giving 100x50 at y = 25;
    // fill takes 1, giving 200x100 at x = -50, so 50 are lost on either side.
    const double factor = fill ? std::max(widthFactor, heightFactor) : std::min(widthFactor, heightFactor);
    const double width = source.width * factor, height = source.height * factor;
    const kit::Rect where((target.width - width) / 2, (target.height - height) / 2, width, height);
    return drawnInto(image, target, where);
}

}  // namespace

std::shared_ptr<kit::Image> UIImageFixOrientation::imageByScalingProportionallyToSize(const kit::Image& image,
                                                                                      kit::Size size) {
    return scaledProportionally(image, size, false);
}

std::shared_ptr<kit::Image> UIImageFixOrientation::imageByScalingProportionallyToMinimumSize(const kit::Image& image,
                                                                                             kit::Size size) {
    return scaledProportionally(image, size, true);
}

std::shared_ptr<kit::Image> UIImageFixOrientation::imageAtRect(const kit::Image& image, const kit::Rect& pixelRect) {
    return image.cropped(pixelRect);
}

std::shared_ptr<kit::Image> UIImageFixOrientation::partialImageWithPercentage(const kit::Image& image,
                                                                             float percentage, bool vertical,
                                                                             bool grayscaleRest) {
    const kit::Size size = image.size();
    // Points times scale, cut to whole pixels. The drawing below uses this count as its size at
    // scale 1, so the buffer holds width * height pixels, as the loops expect.
    const int width = int(float(size.width) * float(image.scale()));
    const int height = int(float(size.height) * float(image.scale()));
    if (width <= 0 || height <= 0) return nullptr;
    auto drawn = drawnInto(image, kit::Size{double(width), double(height)}, kit::Rect(0, 0, width, height));
    kit::Image::Bytes pixels = drawn->rgbaPixels();

    // A fraction outside [0, 1] means all or nothing; one that is not a number changes nothing.
    percentage = std::isnan(percentage) ? 1.0f : std::clamp(percentage, 0.0f, 1.0f);
    // Only one of the two limits moves. With 0.25 and 200 pixels, vertical changes rows 0 to 149,
    // and horizontal changes columns 50 to 199.
    int rowEnd = height, columnStart = 0;
    if (vertical)
        rowEnd = std::clamp(int((1.0f - percentage) * float(height)), 0, height);
    else
        columnStart = std::clamp(int(float(width) * percentage), 0, width);
    for (int y = 0; y < rowEnd; ++y) {
        for (int x = columnStart; x < width; ++x) {
            // Four bytes a pixel, rows packed without padding. The cast comes before the product,
            // so the index is not computed in int.
            uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
            if (grayscaleRest) {
                // Luminance weights on red, green and blue in that order.
                const auto grey = uint8_t(std::floor(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]));
                // Alpha stays as it was. Pure red (255, 0, 0) gives 76.5, floored to 76.
                p[0] = p[1] = p[2] = grey;
            } else {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    }
    // Handing the source's scale back turns the pixel count into points again: 200 pixels at scale
    // 2 are 100 points.
    return kit::Image::fromPixels(std::move(pixels), width, height, image.scale());
}
