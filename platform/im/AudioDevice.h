#pragma once
// The library's audio over the device's two streams (kit/media/AudioStream):
// the voice recorder collects the capture stream's samples into a WAV file
// and reports the input level as the peak of the newest block; the player
// hands one voice at a time to the playback stream and finishes when the
// stream has played it out. The streams are the process's devices (SDL's in
// the desktop window, the generated source and the recording sink otherwise)
// unless a test gives a client its own. Also the proximity sensor and the
// audio output route. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/im/Error.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/media/AudioStream.h"
#include "platform/kit/runtime/RunLoop.h"

namespace im {

using AudioSource = kit::AudioSource;

class AudioDevice {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr double kMinimumDuration = 1.0;
    // Longer than any voice: past it a stuck output device is given up on.
    static constexpr double kMaxDrainWait = 5.0;

    using StopCompletion = std::function<void(VoicePtr, OptError)>;
    using PlayCompletion = std::function<void(OptError)>;

    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // A generated capture of this device's own.
    void setSource(AudioSource source);
    void setCapture(std::shared_ptr<kit::AudioCapture> capture) { capture_ = std::move(capture); }
    void setPlayback(std::shared_ptr<kit::AudioPlayback> playback) { playback_ = std::move(playback); }
    kit::AudioCapture& capture();
    kit::AudioPlayback& playback();

    // Starts recording into a file made under folder when stopped.
    OptError startRecording(const std::string& folder);
    bool isRecording() const { return recording_; }
    void cancelRecording();
    // Answers on the main queue: the voice, or 1030 for a recording under one
    // second, 1031 when no recording runs.
    void stopRecording(StopCompletion completion);
    // The input level, 0..1: the peak of the newest block captured (read now).
    double level();

    // Plays one voice; a voice already playing is stopped first (its
    // completion runs). Missing or unreadable files answer with an error.
    void play(const VoicePtr& voice, PlayCompletion completion);
    void stopPlaying();
    bool isPlaying() const { return bool(playing_); }

    bool proximityEnabled = false;
    bool isCloseToUser = false;
    int outputDevice = 1;  // 0 earpiece, 1 speaker

private:
    void pull();
    struct Playback {
        PlayCompletion completion;
        kit::CancelToken timer;
        double drainUntil = 0;
    };
    void awaitEnd(const std::shared_ptr<Playback>& p, double delay);

    std::shared_ptr<kit::AudioCapture> capture_;
    std::shared_ptr<kit::AudioPlayback> playback_;
    bool recording_ = false;
    std::vector<int16_t> recorded_;
    double level_ = 0;
    std::string folder_;
    int recordings_ = 0;
    std::shared_ptr<Playback> playing_;
};

}  // namespace im
