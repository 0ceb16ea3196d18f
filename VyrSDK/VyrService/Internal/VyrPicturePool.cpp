#include "VyrSDK/VyrService/Internal/VyrPicturePool.h"

int32_t VyrPicturePool::StrideFor(int32_t width, int32_t bytesPerPixel) {
    int32_t groups = (width + 7) / 8;
    int32_t bytes = groups * 8 * bytesPerPixel;
    return (bytes + 63) / 64 * 64;
}

VyrPicturePool::VyrPicturePool(int32_t width, int32_t height, int32_t bytesPerPixel)
    : m_nWidth(width),
      m_nHeight(height),
      m_nStride(StrideFor(width, bytesPerPixel)),
      // A little tail room: vector code may read or write a few bytes past the last row.
      m_nBytes(static_cast<size_t>(StrideFor(width, bytesPerPixel)) * static_cast<size_t>(height) + 64) {}

VyrPicturePool::~VyrPicturePool() = default;

std::shared_ptr<uint8_t> VyrPicturePool::Take() {
    kit::ffmpeg::BytesPtr buffer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            buffer = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!buffer) buffer.reset(static_cast<uint8_t*>(kit::ffmpeg::lib().av_malloc(m_nBytes)));
    if (!buffer) return nullptr;
    std::weak_ptr<VyrPicturePool> weak = weak_from_this();
    return std::shared_ptr<uint8_t>(buffer.release(), [weak](uint8_t* b) {
        kit::ffmpeg::BytesPtr back(b);
        if (auto pool = weak.lock()) pool->Give(std::move(back));
    });
}

void VyrPicturePool::Give(kit::ffmpeg::BytesPtr buffer) {
    // A few are kept for the next pictures; the rest are freed as `buffer` goes.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_idle.size() < kKeepIdle) m_idle.push_back(std::move(buffer));
}
