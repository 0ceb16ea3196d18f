// PNG and JPEG pictures from bytes (cached pictures, received images): a
// picture that decodes has the size its pixels say, and encodes again; one
// decoded for a thumbnail fits its side.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/kit/graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto fitted = kit::Image::decodeFitting(data, size, 64)) {
        if (fitted->pixelWidth() <= 0 || fitted->pixelHeight() <= 0 || fitted->pixelWidth() > 64 ||
            fitted->pixelHeight() > 64)
            std::abort();
    }
    auto image = kit::Image::decode(data, size);
    if (!image) return 0;
    if (image->pixelWidth() <= 0 || image->pixelHeight() <= 0) std::abort();
    (void)image->pixel(image->pixelWidth() - 1, image->pixelHeight() - 1);
    if (image->pixelWidth() * image->pixelHeight() <= 4096 && image->pngData().empty()) std::abort();
    return 0;
}
