#pragma once
// The desktop's microphone and loudspeaker: SDL's default capture and output
// devices behind the device's audio streams (kit/media/AudioStream). Capture
// is queued by SDL and read on the main thread (no callback thread of ours);
// playback is converted to the output device's format by an SDL audio stream
// and queued. open() fails, and says why, when there is no such device.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/kit/media/AudioStream.h"

namespace kit {

class SdlAudioCapture final : public AudioCapture {
public:
    SdlAudioCapture() = default;
    ~SdlAudioCapture() override;
    SdlAudioCapture(const SdlAudioCapture&) = delete;
    SdlAudioCapture& operator=(const SdlAudioCapture&) = delete;

    // Whether the system has a capture device (none is opened).
    bool available(std::string* error = nullptr);
    // Opens the default capture device at `rate` (SDL converts the device's
    // own format); stop() closes it, so the microphone is held only while recording.
    bool start(int rate, std::string* error = nullptr) override;
    void stop() override;
    std::vector<int16_t> read() override;

private:
    uint32_t device_ = 0;
    bool subsystem_ = false;
};

class SdlAudioPlayback final : public AudioPlayback {
public:
    SdlAudioPlayback() = default;
    ~SdlAudioPlayback() override;
    SdlAudioPlayback(const SdlAudioPlayback&) = delete;
    SdlAudioPlayback& operator=(const SdlAudioPlayback&) = delete;

    bool open(std::string* error = nullptr);
    bool play(std::span<const int16_t> samples, int rate) override;
    void stop() override;
    double queuedSeconds() const override;

private:
    uint32_t device_ = 0;
    bool subsystem_ = false;
    int rate_ = 0;
};

}  // namespace kit
