#pragma once
// The voice recorder: records from a source that the program or a test chooses
// (silence, a tone or a WAV file) into a 16-bit mono PCM WAV file. Time runs on the main
// loop's clock, so a test with a virtual clock records exactly the seconds it
// advances. The file is created when the recording starts (so a bad path fails
// at once) and filled when it stops; cancelling removes it. Main thread only.

#include <string>
#include <vector>

#include "platform/kit/media/AudioStream.h"

namespace kit {

class AudioRecorder {
public:
    static constexpr int kSampleRate = 8000;

    AudioRecorder() = default;
    ~AudioRecorder();  // cancels a running recording
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    void setSource(AudioSource source) { source_ = source; }
    const AudioSource& source() const { return source_; }
    // The source every new recorder starts with.
    static void setDefaultSource(AudioSource source);
    static AudioSource defaultSource();

    // False (nothing started, error() says why) when a recording runs already
    // or the file cannot be created.
    bool record(const std::string& path);
    bool isRecording() const { return recording_; }
    // Seconds recorded so far (the last recording's length once stopped).
    double currentTime() const;
    // Writes the samples; false when no recording ran or the file cannot be written.
    bool stop();
    // Stops and removes the file; harmless when nothing records.
    void cancel();

    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // Samples of `seconds` of the source, as they are written.
    static std::vector<int16_t> render(const AudioSource& source, double seconds);

private:
    AudioSource source_ = defaultSource();
    bool recording_ = false;
    double startedAt_ = 0;
    double length_ = 0;
    std::string path_;
    std::string error_;
};

}  // namespace kit
