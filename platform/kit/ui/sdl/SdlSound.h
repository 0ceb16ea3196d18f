#pragma once
// The desktop's sound for the new-message tone: SDL's default output device.
// Without a device (a headless machine, no audio server) nothing is played and
// open() says why; the tone is never waited for.

#include <cstdint>
#include <string>

#include "platform/kit/ui/sdl/SdlAudio.h"

namespace kit {

class SdlSound {
public:
    SdlSound() = default;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    bool open(std::string* error = nullptr);
    bool isOpen() const { return open_; }
    // Queues two short rising notes; false when no device is open.
    bool playNewMessageTone();
    // Bytes still waiting to be played.
    uint32_t queuedBytes() const;

private:
    // A device of the tone's own: stopping a voice never cuts it short.
    SdlAudioPlayback output_;
    bool open_ = false;
};

}  // namespace kit
