#pragma once
// A decoded picture as the SDK hands it to the screens: rows `m_nStride` bytes
// apart of packed 24-bit RGB (red, green, blue bytes), or, when a screen asked
// for it (SdkSetPictureFormat), of 32-bit BGRX (blue, green, red and an unused
// byte: the format a display shows as it is). The bytes are shared and
// read-only: a screen may keep the picture (or wrap it in a kit::Image without
// copying) for as long as it likes; the decoder never writes to bytes it has
// handed out.

#include <cstdint>
#include <memory>

enum class VyrPictureFormat { RGB24, BGRX32 };

struct VyrPicture {
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nStride = 0;  // bytes per row, at least width times the bytes per pixel
    VyrPictureFormat m_eFormat = VyrPictureFormat::RGB24;
    std::shared_ptr<const uint8_t> m_pBytes;

    static int32_t BytesPerPixel(VyrPictureFormat f) { return f == VyrPictureFormat::BGRX32 ? 4 : 3; }

    bool IsEmpty() const { return !m_pBytes || m_nWidth <= 0 || m_nHeight <= 0; }
    // The bytes of the pixel at (x, y), in the picture's format.
    const uint8_t* Pixel(int x, int y) const {
        return m_pBytes.get() + static_cast<size_t>(y) * static_cast<size_t>(m_nStride) +
               static_cast<size_t>(x) * static_cast<size_t>(BytesPerPixel(m_eFormat));
    }
};
