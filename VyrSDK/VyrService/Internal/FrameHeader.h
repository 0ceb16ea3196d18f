#pragma once
// The 28-byte header in front of every relay video frame. Words are 32-bit
// little-endian. The receiver copies it from the wire; the decoder copies it
// into Global for the live view, which shows picture size and the data figure.

#include <cstdint>
#include <cstring>

struct FrameHeader {
    static constexpr int kSize = 28;
    uint8_t m_bytes[kSize] = {};

    static FrameHeader FromBytes(const uint8_t* p) {
        FrameHeader h;
        std::memcpy(h.m_bytes, p, kSize);
        return h;
    }
    uint32_t Word(int offset) const {
        return uint32_t(m_bytes[offset]) | uint32_t(m_bytes[offset + 1]) << 8 |
               uint32_t(m_bytes[offset + 2]) << 16 | uint32_t(m_bytes[offset + 3]) << 24;
    }
    int Width() const { return int(Word(12) & 0xFFF); }
    int Height() const { return int((Word(12) >> 12) & 0xFFF); }
    bool IsKeyFrame() const { return (m_bytes[15] & 1) != 0; }
    // The figure the live view shows as "%dKB".
    int DataFigure() const { return int(Word(16) & 0x3FFF); }
    int Fps() const { return int(Word(24) & 0x1F); }

    bool operator==(const FrameHeader& o) const { return std::memcmp(m_bytes, o.m_bytes, kSize) == 0; }
};
static_assert(sizeof(FrameHeader) == FrameHeader::kSize);
