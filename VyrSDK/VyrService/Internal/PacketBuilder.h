#pragma once
// Writes one frame of the platform and relay connections into a fixed buffer:
// [u32 LE length = payload + 2][type][payload][0]. Lives on the stack of the
// operation that sends, one per message.

#include <cstdint>

class PacketBuilder {
public:
    static constexpr int kBufferSize = 30720;
    static constexpr int kMaxPayload = kBufferSize - 6;  // 30,714
    static constexpr uint8_t kTypeJson = 0;
    static constexpr uint8_t kTypeVideo = 1;

    // Starts over and builds a frame; false (buffer untouched) for an empty or
    // too long payload.
    bool Build(uint8_t type, const void* payload, int length);
    bool AppendBytes(const void* bytes, int count);
    bool AppendByte(uint8_t b);
    bool AppendU32(uint32_t v);

    const uint8_t* Data() const { return m_buffer; }
    int Size() const { return m_nTotal; }

private:
    uint8_t m_buffer[kBufferSize];
    int32_t m_nTotal = 0;
};
