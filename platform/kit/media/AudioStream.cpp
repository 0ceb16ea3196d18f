#include "platform/kit/media/AudioStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "platform/kit/media/WavFile.h"
#include "platform/kit/runtime/RunLoop.h"

namespace kit {

namespace {

double now() { return RunLoop::main().now(); }

struct Installed {
    std::shared_ptr<AudioCapture> capture;
    std::shared_ptr<AudioPlayback> playback;
};
Installed& installed() {
    static Installed devices;
    return devices;
}

}  // namespace

std::vector<int16_t> AudioSource::render(int rate, size_t from, size_t count) const {
    // Starting from zeros means that silence, a bad rate and an unreadable or empty file all give
    // `count` silent samples.
    std::vector<int16_t> out(count, 0);
    if (rate <= 0) return out;
    if (kind == Kind::Tone) {
        const double a = std::clamp(amplitude, 0.0, 1.0) * 32767.0;
        for (size_t i = 0; i < count; ++i)
            out[i] = int16_t(std::lround(a * std::sin(2 * std::numbers::pi * frequency * double(from + i) / rate)));
    } else if (kind == Kind::File) {
        // The file is read again on each call, so every block of a capture costs a full read.
        auto wav = WavFile::read(path);
        if (!wav || wav->samples.empty()) return out;
        const size_t frames = wav->samples.size() / size_t(wav->channels);
        for (size_t i = 0; i < count; ++i) {
            // Nearest sample at our rate, first channel, looped.
            const size_t f = size_t(double(from + i) * wav->rate / rate) % frames;
            out[i] = wav->samples[f * size_t(wav->channels)];
        }
    }
    return out;
}

// ---- generated capture ------------------------------------------------------------------

GeneratedCapture::GeneratedCapture(AudioSource source) : source_(std::move(source)) {}

bool GeneratedCapture::start(int rate, std::string* error) {
    if (rate <= 0) {
        if (error) *error = "no sample rate";
        return false;
    }
    rate_ = rate;
    running_ = true;
    startedAt_ = now();
    delivered_ = 0;
    return true;
}

void GeneratedCapture::stop() { running_ = false; }

std::vector<int16_t> GeneratedCapture::read() {
    if (!running_) return {};
    const double elapsed = std::max(0.0, now() - startedAt_);
    // Counted from the start, not from the last read, so rounding errors do not add up. At 8000 Hz
    // a read at 0.02 seconds gives 160 samples, and one at 0.05 finds 400 due and renders 240 from
    // number 160.
    const auto due = size_t(std::llround(elapsed * rate_));
    if (due <= delivered_) return {};
    auto block = source_.render(rate_, delivered_, due - delivered_);
    delivered_ = due;
    return block;
}

// ---- recording playback -----------------------------------------------------------------

bool RecordingPlayback::play(std::span<const int16_t> samples, int rate) {
    if (rate <= 0) return false;
    rate_ = rate;
    received_.insert(received_.end(), samples.begin(), samples.end());
    // New samples follow the queue, or start now if it has run dry; 800 samples at 8000 Hz add 0.1
    // seconds.
    endsAt_ = std::max(endsAt_, now()) + double(samples.size()) / rate;
    return true;
}

void RecordingPlayback::stop() {
    ++stops_;
    endsAt_ = now();
}

double RecordingPlayback::queuedSeconds() const { return std::max(0.0, endsAt_ - now()); }

// ---- the process's devices --------------------------------------------------------------

void AudioDevices::install(std::shared_ptr<AudioCapture> capture, std::shared_ptr<AudioPlayback> playback) {
    installed() = {std::move(capture), std::move(playback)};
}

std::shared_ptr<AudioCapture> AudioDevices::capture() {
    auto& d = installed();
    if (!d.capture) d.capture = std::make_shared<GeneratedCapture>();
    return d.capture;
}

std::shared_ptr<AudioPlayback> AudioDevices::playback() {
    auto& d = installed();
    if (!d.playback) d.playback = std::make_shared<RecordingPlayback>();
    return d.playback;
}

double peakLevel(std::span<const int16_t> samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    // The magnitude of -32768 is 32768, just over full scale, so the ratio is capped at 1.
    return std::min(1.0, peak / 32767.0);
}

std::vector<int16_t> mixToMono(std::span<const int16_t> interleaved, int channels) {
    if (channels <= 1) return {interleaved.begin(), interleaved.end()};
    // Samples at the end that do not fill a whole frame are dropped.
    const size_t frames = interleaved.size() / size_t(channels);
    std::vector<int16_t> out(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[f * size_t(channels) + size_t(c)];
        // The mean of 16-bit values fits 16 bits again; it is cut toward zero, so 5 and -2 give 1.
        out[f] = int16_t(sum / channels);
    }
    return out;
}

}  // namespace kit
