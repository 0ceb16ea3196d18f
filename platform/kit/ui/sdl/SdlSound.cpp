#include "platform/kit/ui/sdl/SdlSound.h"

#include <SDL.h>

#include <cmath>
#include <vector>

namespace kit {

SdlSound::~SdlSound() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlSound::open(std::string* error) {
    if (device_ != 0) return true;
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = SDL_GetError();
            return false;
        }
        subsystem_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    rate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool SdlSound::playNewMessageTone() {
    if (device_ == 0 || rate_ <= 0) return false;
    std::vector<float> samples;
    for (double frequency : {880.0, 1320.0}) {
        const int n = rate_ * 12 / 100;  // 0.12 s a note
        for (int i = 0; i < n; ++i) {
            // Soft edges, so the notes do not click.
            const double edge = std::min(1.0, std::min(i, n - 1 - i) / (0.01 * rate_));
            samples.push_back(float(0.25 * edge * std::sin(2 * M_PI * frequency * i / rate_)));
        }
    }
    return SDL_QueueAudio(device_, samples.data(), uint32_t(samples.size() * sizeof(float))) == 0;
}

uint32_t SdlSound::queuedBytes() const { return device_ != 0 ? SDL_GetQueuedAudioSize(device_) : 0; }

}  // namespace kit
