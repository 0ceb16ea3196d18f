#pragma once
// 16-bit PCM WAV files: the recorder's and the voice messages' format. The
// reader takes bytes from outside (received attachments), so it trusts no
// header field: a chunk size past the end keeps what the file has, an odd
// data size drops the dangling byte, samples are whole frames only, and a
// format it cannot play (not 16-bit PCM, no or too many channels, a rate of 0
// or beyond kMaxRate) reads as nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

struct WavAudio {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved, a whole number of frames
    double duration() const { return rate > 0 && channels > 0 ? double(samples.size()) / channels / rate : 0; }
};

class WavFile {
public:
    static constexpr int kMaxRate = 384000;
    static constexpr int kMaxChannels = 8;
    static constexpr size_t kMaxFileBytes = 256u << 20;

    static std::optional<WavAudio> parse(std::span<const uint8_t> bytes);
    // Nothing for a missing, unreadable or larger than kMaxFileBytes file too.
    static std::optional<WavAudio> read(const std::string& path);
    // The file's bytes for mono samples at `rate`.
    static std::vector<uint8_t> encode(const std::vector<int16_t>& mono, int rate);
};

}  // namespace kit
