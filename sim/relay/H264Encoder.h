#pragma once
// H.264 encoding of the test picture with libx264 through libavcodec: baseline
// profile, no B-frames, zero latency (each picture comes out as one access
// unit at once), an IDR every `keyInterval` pictures and no others, SPS and PPS
// repeated before every IDR (Annex B).

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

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
    H264Encoder() = default;
    ~H264Encoder();
    H264Encoder(const H264Encoder&) = delete;
    H264Encoder& operator=(const H264Encoder&) = delete;

    bool open(const EncoderSettings& settings);
    void close();
    bool isOpen() const { return ctx_ != nullptr; }
    const EncoderSettings& settings() const { return settings_; }

    // Draws picture `index` of `picture` and encodes it. `key` tells whether
    // the access unit is an IDR. False when the encoder failed.
    bool encode(const TestPicture& picture, uint32_t index, std::string& accessUnit, bool& key);

private:
    EncoderSettings settings_;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int64_t pts_ = 0;
};

}  // namespace sim
