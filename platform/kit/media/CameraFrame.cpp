#include "platform/kit/media/CameraFrame.h"

namespace kit {

std::vector<uint8_t> CameraFrame::grey() const {
    if (width <= 0 || height <= 0) return {};
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Checked before allocating: a size that the pixels do not back is no picture.
    if (rgba.size() / 4 < n) return {};
    std::vector<uint8_t> y(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &rgba[i * 4];
        y[i] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
    }
    return y;
}

}  // namespace kit
