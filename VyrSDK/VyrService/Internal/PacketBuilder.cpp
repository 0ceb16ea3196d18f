/*
 * Lays out one frame piece by piece in a fixed buffer, each append checked against the space left.
 */
#include "VyrSDK/VyrService/Internal/PacketBuilder.h"

#include <cstring>

bool PacketBuilder::Build(uint8_t type, const void* payload, int length) {
    if (length <= 0 || length > kMaxPayload || !payload) return false;
    m_nTotal = 0;
    // The length counts the type and the closing zero but not itself: a payload of 10 stores 12
    // and makes 16 bytes.
    AppendU32(static_cast<uint32_t>(length) + 2);
    AppendByte(type);
    AppendBytes(payload, length);
    AppendByte(0);
    return true;
}

bool PacketBuilder::AppendBytes(const void* bytes, int count) {
    if (count < 0 || count > kBufferSize - m_nTotal) return false;
    if (count > 0) std::memcpy(m_buffer + m_nTotal, bytes, static_cast<size_t>(count));
    m_nTotal += count;
    return true;
}

bool PacketBuilder::AppendByte(uint8_t b) { return AppendBytes(&b, 1); }

bool PacketBuilder::AppendU32(uint32_t v) {
    uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return AppendBytes(le, 4);
}
