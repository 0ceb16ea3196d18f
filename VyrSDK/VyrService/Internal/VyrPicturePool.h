#pragma once
// Picture buffers of one size and pixel format for the decoder's pictures. Each picture
// handed to a screen owns its buffer through a shared pointer; when the last
// holder lets go, the buffer comes back here instead of being freed, so a
// running stream converts straight into a buffer the screen gave back and
// needs neither a fresh allocation nor an extra copy per picture.
//
// Thread-safe: buffers come back from whichever thread drops the picture
// (the main thread, usually). A pool that is gone frees the buffer instead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kit/ffmpeg/FfmpegPointers.h"

class VyrPicturePool : public std::enable_shared_from_this<VyrPicturePool> {
public:
    // Rows of packed pixels of that many bytes, padded so that the converter's
    // vector code may write whole 8-pixel groups without running into the next row.
    static int32_t StrideFor(int32_t width, int32_t bytesPerPixel = 3);

    VyrPicturePool(int32_t width, int32_t height, int32_t bytesPerPixel = 3);
    ~VyrPicturePool();
    VyrPicturePool(const VyrPicturePool&) = delete;
    VyrPicturePool& operator=(const VyrPicturePool&) = delete;

    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    int32_t Stride() const { return m_nStride; }
    // A buffer no picture holds any more, or a new one; null when out of memory.
    std::shared_ptr<uint8_t> Take();

private:
    void Give(kit::ffmpeg::BytesPtr buffer);

    static constexpr size_t kKeepIdle = 4;  // more idle buffers than this are freed
    const int32_t m_nWidth;
    const int32_t m_nHeight;
    const int32_t m_nStride;
    const size_t m_nBytes;
    std::mutex m_mutex;
    std::vector<kit::ffmpeg::BytesPtr> m_idle;
};
