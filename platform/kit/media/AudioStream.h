#pragma once
// The device's audio as two streams of 16-bit mono samples: a capture stream
// (the microphone) and a playback stream (the loudspeaker). The desktop window
// installs SDL's default devices (kit/ui/sdl/SdlAudio); without them, in tests
// and headless runs, a generated source stands in for the microphone and a
// recording sink, which keeps every sample it is given, for the loudspeaker.
// Both stand-ins run on the main loop's clock, so a test with a virtual clock
// captures and plays exactly the seconds it advances. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kit {

class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    // Starts capturing at `rate`; false (and why) when the device refuses.
    virtual bool start(int rate, std::string* error = nullptr) = 0;
    // Stops and drops whatever was captured but not read.
    virtual void stop() = 0;
    // The samples captured since the last read: one block.
    virtual std::vector<int16_t> read() = 0;
};

class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
    // Queues samples at `rate` behind what is still playing.
    virtual bool play(std::span<const int16_t> samples, int rate) = 0;
    // Silences at once, dropping what is queued.
    virtual void stop() = 0;
    // Seconds still to sound.
    virtual double queuedSeconds() const = 0;
};

// What the generated capture produces.
struct AudioSource {
    enum class Kind { Silence, Tone, File };
    Kind kind = Kind::Silence;
    double frequency = 440;  // Tone
    double amplitude = 0.5;  // Tone, 0..1
    std::string path;        // File: a 16-bit PCM WAV, first channel, looped

    // `count` samples at `rate` from sample number `from` on (a tone keeps its phase across blocks).
    std::vector<int16_t> render(int rate, size_t from, size_t count) const;
};

// The microphone's stand-in: the source's samples for the time passed on the main loop's clock.
class GeneratedCapture final : public AudioCapture {
public:
    explicit GeneratedCapture(AudioSource source = {});
    bool start(int rate, std::string* error = nullptr) override;
    void stop() override;
    std::vector<int16_t> read() override;
    const AudioSource& source() const { return source_; }

private:
    AudioSource source_;
    bool running_ = false;
    int rate_ = 0;
    double startedAt_ = 0;
    size_t delivered_ = 0;
};

// The loudspeaker's stand-in: keeps what it is given and plays it out on the main loop's clock.
class RecordingPlayback final : public AudioPlayback {
public:
    bool play(std::span<const int16_t> samples, int rate) override;
    void stop() override;
    double queuedSeconds() const override;

    // Everything ever queued, at the rate of the last play.
    const std::vector<int16_t>& received() const { return received_; }
    int rate() const { return rate_; }
    int stops() const { return stops_; }
    void clear() { received_.clear(); }

private:
    std::vector<int16_t> received_;
    int rate_ = 0;
    double endsAt_ = 0;
    int stops_ = 0;
};

// The process's devices: what the application installs, else the stand-ins
// (a silent generated source and one recording sink).
class AudioDevices {
public:
    static void install(std::shared_ptr<AudioCapture> capture, std::shared_ptr<AudioPlayback> playback);
    static std::shared_ptr<AudioCapture> capture();
    static std::shared_ptr<AudioPlayback> playback();
};

// The peak of a block, 0..1.
double peakLevel(std::span<const int16_t> samples);
// Interleaved samples of `channels` channels mixed down to one.
std::vector<int16_t> mixToMono(std::span<const int16_t> interleaved, int channels);

}  // namespace kit
