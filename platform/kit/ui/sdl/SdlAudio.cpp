/*
 * Records and plays 16-bit mono sound through SDL's queues. A device_ of 0 means that no device is
 * open: reading then gives nothing and playing fails. Captured sound is pulled out with read()
 * after start(), while output needs open() before play() can convert and queue anything.
 */
#include "platform/kit/ui/sdl/SdlAudio.h"

#include <SDL.h>

#include <memory>

namespace kit {

namespace {

// SDL counts initialisations, so the flag holds each owner to one reference however often it asks,
// and its destructor gives back just that one.
bool initAudio(bool& subsystem, std::string* error) {
    if (subsystem) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    subsystem = true;
    return true;
}

struct StreamFree {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};

}  // namespace

// ---- capture -----------------------------------------------------------------------------

SdlAudioCapture::~SdlAudioCapture() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioCapture::available(std::string* error) {
    if (!initAudio(subsystem_, error)) return false;
    if (SDL_GetNumAudioDevices(1) > 0) return true;
    if (error) *error = "no capture device";
    return false;
}

bool SdlAudioCapture::start(int rate, std::string* error) {
    // Closing first means that a restart drops samples not yet read, and that a failure below
    // leaves no device open.
    stop();
    if (!initAudio(subsystem_, error)) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    // No allowed changes: SDL converts whatever the microphone gives to this.
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, nullptr, 0);
    if (device_ == 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioCapture::stop() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
}

std::vector<int16_t> SdlAudioCapture::read() {
    std::vector<int16_t> out;
    if (device_ == 0) return out;
    int16_t buffer[2048];
    for (;;) {
        // The count is in bytes, at most 4096 a turn: 5000 waiting samples come as 2048, 2048 and
        // 904, then 0 ends the loop.
        const uint32_t got = SDL_DequeueAudio(device_, buffer, sizeof buffer);
        if (got == 0) break;
        out.insert(out.end(), buffer, buffer + got / sizeof(int16_t));
    }
    return out;
}

// ---- playback ----------------------------------------------------------------------------

SdlAudioPlayback::~SdlAudioPlayback() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioPlayback::open(std::string* error) {
    if (device_ != 0) return true;
    if (!initAudio(subsystem_, error)) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    // Only the rate may differ from the request; format and channel count stay as asked, so play()
    // has just the rate to convert.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    rate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool SdlAudioPlayback::play(std::span<const int16_t> samples, int rate) {
    if (device_ == 0 || rate <= 0) return false;
    if (samples.empty()) return true;
    std::unique_ptr<SDL_AudioStream, StreamFree> stream(
        SDL_NewAudioStream(AUDIO_S16SYS, 1, rate, AUDIO_S16SYS, 1, rate_));
    if (!stream) return false;
    if (SDL_AudioStreamPut(stream.get(), samples.data(), int(samples.size_bytes())) != 0) return false;
    // Without the flush the stream could hold back the last samples, waiting for more input to
    // resample with.
    SDL_AudioStreamFlush(stream.get());
    std::vector<int16_t> converted(size_t(SDL_AudioStreamAvailable(stream.get())) / sizeof(int16_t));
    const int got = SDL_AudioStreamGet(stream.get(), converted.data(), int(converted.size() * sizeof(int16_t)));
    if (got < 0) return false;
    return SDL_QueueAudio(device_, converted.data(), uint32_t(got)) == 0;
}

// Drops what is queued but keeps the device open, so play() works again without another open().
void SdlAudioPlayback::stop() {
    if (device_ != 0) SDL_ClearQueuedAudio(device_);
}

double SdlAudioPlayback::queuedSeconds() const {
    if (device_ == 0 || rate_ <= 0) return 0;
    // Bytes to mono samples to seconds: 96000 bytes at 48000 Hz are 1 second.
    return double(SDL_GetQueuedAudioSize(device_)) / sizeof(int16_t) / rate_;
}

}  // namespace kit
