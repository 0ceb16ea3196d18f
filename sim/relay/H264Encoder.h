#pragma once
// H.264 encoding of the test picture with libx264: baseline profile, no
// B-frames, zero latency (each picture comes out as one access unit at once),
// an IDR every `keyInterval` pictures and no others, SPS and PPS repeated
// before every IDR (Annex B). libx264 is called directly: through libavcodec
// every program and test that starts a relay loaded FFmpeg's hundred libraries.

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

class TestPicture;

struct EncoderSettings {
    int width = 320;
    int height = 240;
    int fps = 25;
    int keyInterval = 25;
    int crf = 23;
    // Cap on the rate (kbit/s) and on the size of one picture (bytes), so that
    // no frame outgrows what a relay frame may carry.
    int maxKbps = 6000;
    int maxFrameBytes = 150000;
};

class H264Encoder {
public:
    H264Encoder();
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    bool open(const EncoderSettings& settings);
    void close();
    bool isOpen() const;
    const EncoderSettings& settings() const { return settings_; }

    // Draws picture `index` of `picture` and encodes it. `key` tells whether
    // the access unit is an IDR. False when the encoder failed.
    bool encode(const TestPicture& picture, uint32_t index, std::string& accessUnit, bool& key);

private:
    struct State;
    EncoderSettings settings_;
    std::unique_ptr<State> state_;
};

}  // namespace sim
