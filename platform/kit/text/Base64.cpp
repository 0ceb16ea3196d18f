/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. Encoding packs
 * each triple into a 24-bit number and looks up its four sextets; decoding collects sextets the
 * same way and emits three bytes whenever a group fills. What is left at the end is settled after
 * the loop, where the decoder refuses text that no encoder would have produced.
 */
#include "platform/kit/text/Base64.h"

namespace kit {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: -1 for a character outside it, '=' included, which the decoder handles
// before calling this.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isSkippable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain, and the low bits stay zero. The single byte "M" (77) gives
        // sextets 19 and 16, so "TQ==".
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (rest == 2) n |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    return base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<kit::Data> base64Decode(std::string_view text) {
    kit::Data out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;    // sextets in the current group
    int padding = 0;  // '=' seen; only white space may follow them
    for (char c : text) {
        if (isSkippable(c)) continue;
        if (c == '=') {
            // Padding completes a group of two or three characters, and nothing else.
            if (count + padding < 2 || count + padding >= 4) return std::nullopt;
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;
        int v = sextet(c);
        if (v < 0) return std::nullopt;
        group = (group << 6) | uint32_t(v);
        if (++count == 4) {
            out.push_back(uint8_t(group >> 16));
            out.push_back(uint8_t(group >> 8));
            out.push_back(uint8_t(group));
            group = 0;
            count = 0;
        }
    }
    // Padding may be left out altogether, but once begun it must complete the group: "TQ" and
    // "TQ==" pass, "TQ=" does not.
    if (padding > 0 && count + padding != 4) return std::nullopt;
    switch (count) {
        case 0: break;
        case 1: return std::nullopt;  // six bits make no byte
        case 2:
            // "TQ" leaves 1232 in group: the low four bits are zero and 1232 >> 4 is 77. "TR"
            // would carry a stray bit.
            if (group & 0x0F) return std::nullopt;  // bits past the last byte must be zero
            out.push_back(uint8_t(group >> 4));
            break;
        case 3:
            if (group & 0x03) return std::nullopt;
            out.push_back(uint8_t(group >> 10));
            out.push_back(uint8_t(group >> 2));
            break;
    }
    return out;
}

}  // namespace kit
