/*
 * Writes each byte's high four bits before its low four, so 0x0A gives "0a", leading zero kept.
 */
#include "platform/kit/text/Hex.h"

namespace kit {

std::string hexEncode(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}

}  // namespace kit
