/*
 * Records by the clock rather than by collecting samples: record() writes a WAV file without
 * samples and notes the start time, and stop() renders the elapsed seconds from the source and
 * overwrites the file. The source is read only at the stop, so one set during a recording applies
 * to all of it. cancel() removes the file instead.
 */
#include "platform/kit/media/AudioRecorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "platform/kit/media/WavFile.h"
#include "platform/kit/runtime/RunLoop.h"

namespace kit {

namespace {

AudioSource& DefaultSource() {
    static AudioSource source;
    return source;
}

// Voice recordings are the user's: owner-only, as everything the client keeps.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal can interrupt a write before it moves a byte, so that is tried again; a short
        // write goes on from `done`.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    // close can report a write error that came late, so its result counts too.
    return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace

void AudioRecorder::setDefaultSource(AudioSource source) { DefaultSource() = source; }
AudioSource AudioRecorder::defaultSource() { return DefaultSource(); }

AudioRecorder::~AudioRecorder() { cancel(); }

bool AudioRecorder::record(const std::string& path) {
    error_.clear();
    if (recording_) {
        error_ = "a recording is running";
        return false;
    }
    if (path.empty()) {
        error_ = "no file";
        return false;
    }
    std::error_code ec;
    auto folder = std::filesystem::path(path).parent_path();
    // The error code is not checked here: without the folder, creating the file below fails and
    // reports it.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (!WriteWhole(path, WavFile::encode({}, kSampleRate))) {
        error_ = "cannot create " + path;
        return false;
    }
    path_ = path;
    startedAt_ = RunLoop::main().now();
    length_ = 0;
    recording_ = true;
    return true;
}

double AudioRecorder::currentTime() const {
    if (!recording_) return length_;
    return std::max(0.0, RunLoop::main().now() - startedAt_);
}

bool AudioRecorder::stop() {
    if (!recording_) return false;
    // Taken before recording_ is cleared, since currentTime() returns the old length_ once nothing
    // records.
    length_ = currentTime();
    recording_ = false;
    std::vector<int16_t> samples = render(source_, length_);
    if (!WriteWhole(path_, WavFile::encode(samples, kSampleRate))) {
        error_ = "cannot write " + path_;
        return false;
    }
    return true;
}

void AudioRecorder::cancel() {
    if (!recording_) return;
    recording_ = false;
    length_ = 0;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::vector<int16_t> AudioRecorder::render(const AudioSource& source, double seconds) {
    // Rounded to the nearest sample: 1.5 seconds at 8000 Hz give 12,000.
    return source.render(kSampleRate, 0, seconds > 0 ? size_t(std::llround(seconds * kSampleRate)) : 0);
}

}  // namespace kit
