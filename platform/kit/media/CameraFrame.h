#pragma once
// One picture from a camera: tightly packed RGBA (straight alpha, opaque),
// numbered from 0 in the order the device delivered them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

struct CameraFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
    uint64_t sequence = 0;

    // Luma (BT.601, 8 bits per pixel), the input of a code scanner.
    std::vector<uint8_t> grey() const;
};

}  // namespace kit
