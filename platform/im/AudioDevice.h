#pragma once
// The library's audio: a voice recorder that records from a source the tests
// and the demo choose (silence, a tone, or the samples of a WAV file) into real
// WAV files, a player that plays one voice at a time and finishes after the
// voice's duration on the main loop's clock, the proximity sensor and the
// audio output route. Used on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/im/Error.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/runtime/RunLoop.h"

namespace im {

struct AudioSource {
    enum class Kind { Silence, Tone, File };
    Kind kind = Kind::Silence;
    double frequency = 440;  // Tone
    double amplitude = 0.5;  // Tone, 0..1
    std::string path;        // File: a 16-bit PCM WAV, looped
};

class AudioDevice {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr double kMinimumDuration = 1.0;

    using StopCompletion = std::function<void(VoicePtr, OptError)>;
    using PlayCompletion = std::function<void(OptError)>;

    void setSource(AudioSource source) { source_ = std::move(source); }
    const AudioSource& source() const { return source_; }

    // Starts recording into a file made under folder when stopped.
    OptError startRecording(const std::string& folder);
    bool isRecording() const { return recording_; }
    void cancelRecording() { recording_ = false; }
    // Answers on the main queue: the voice, or 1030 for a recording under one
    // second, 1031 when no recording runs.
    void stopRecording(StopCompletion completion);
    // The input level, 0..1, of the source at this moment of the recording.
    double level() const;

    // Plays one voice; a voice already playing is stopped first (its
    // completion runs). Missing or unreadable files answer with an error.
    void play(const VoicePtr& voice, PlayCompletion completion);
    void stopPlaying();
    bool isPlaying() const { return bool(playing_); }

    bool proximityEnabled = false;
    bool isCloseToUser = false;
    int outputDevice = 1;  // 0 earpiece, 1 speaker

private:
    std::vector<int16_t> render(double seconds) const;
    struct Playback {
        PlayCompletion completion;
        kit::CancelToken timer;
    };
    AudioSource source_;
    bool recording_ = false;
    double startedAt_ = 0;
    std::string folder_;
    int recordings_ = 0;
    std::shared_ptr<Playback> playing_;
};

}  // namespace im
