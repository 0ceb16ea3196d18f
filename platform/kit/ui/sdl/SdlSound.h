#pragma once
// The desktop's sound for the new-message tone: SDL's default output device.
// Without a device (a headless machine, no audio server) nothing is played and
// open() says why; the tone is never waited for.

#include <cstdint>
#include <string>

namespace kit {

class SdlSound {
public:
    SdlSound() = default;
    ~SdlSound();
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    bool open(std::string* error = nullptr);
    bool isOpen() const { return device_ != 0; }
    // Queues two short rising notes; false when no device is open.
    bool playNewMessageTone();
    // Bytes still waiting to be played.
    uint32_t queuedBytes() const;

private:
    uint32_t device_ = 0;
    bool subsystem_ = false;
    int rate_ = 0;
};

}  // namespace kit
