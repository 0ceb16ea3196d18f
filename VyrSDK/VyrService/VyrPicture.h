#pragma once
// A decoded picture as the SDK hands it to the screens: packed 24-bit RGB rows
// (red, green, blue bytes), `m_nStride` bytes apart. The bytes are shared and
// read-only: a screen may keep the picture (or wrap it in a kit::Image without
// copying) for as long as it likes; the decoder never writes to bytes it has
// handed out.

#include <cstdint>
#include <memory>

struct VyrPicture {
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nStride = 0;  // bytes per row, at least 3 * width
    std::shared_ptr<const uint8_t> m_pBytes;

    bool IsEmpty() const { return !m_pBytes || m_nWidth <= 0 || m_nHeight <= 0; }
    // The pixel at (x, y): red, green and blue bytes.
    const uint8_t* Pixel(int x, int y) const {
        return m_pBytes.get() + static_cast<size_t>(y) * static_cast<size_t>(m_nStride) + static_cast<size_t>(x) * 3;
    }
};
