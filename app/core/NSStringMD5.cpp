/*
 * Hashes text in one FFmpeg call and hex-encodes the 16-byte digest.
 */
#include "app/core/NSStringMD5.h"

#include <cstdint>

#include "platform/kit/ffmpeg/FfmpegLibrary.h"
#include "platform/kit/text/Hex.h"

std::string NSStringMD5::md5(std::string_view text) {
    // Without a NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    uint8_t digest[16];
    kit::ffmpeg::lib().av_md5_sum(digest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return kit::hexEncode(digest);
}
