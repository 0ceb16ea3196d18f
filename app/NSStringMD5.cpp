/*
 * Turns a text into its MD5 digest, written as 32 lowercase hex digits.
 */
#include "app/NSStringMD5.h"

#include <cstdint>

#include "platform/kit/media/FfmpegLibrary.h"

std::string NSStringMD5::md5(std::string_view text) {
    // Hashes up to the first NUL, as for a C string; without one, find() gives npos and the whole
    // text stays.
    text = text.substr(0, text.find('\0'));
    uint8_t digest[16];
    kit::ffmpeg::lib().av_md5_sum(digest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
        // High half first: byte 0xAF becomes "af", and 0x05 keeps its zero as "05".
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0x0f]);
    }
    return hex;
}
