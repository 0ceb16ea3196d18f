#include "platform/kit/media/AudioRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/kit/runtime/RunLoop.h"

namespace kit {

namespace {

AudioSource& DefaultSource() {
    static AudioSource source;
    return source;
}

void PutLE(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string WavHeader(uint32_t dataBytes) {
    std::string h = "RIFF";
    PutLE(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    PutLE(h, 16, 4);
    PutLE(h, 1, 2);  // PCM
    PutLE(h, 1, 2);  // mono
    PutLE(h, AudioRecorder::kSampleRate, 4);
    PutLE(h, AudioRecorder::kSampleRate * 2, 4);
    PutLE(h, 2, 2);
    PutLE(h, 16, 2);
    h += "data";
    PutLE(h, dataBytes, 4);
    return h;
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
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error_ = "cannot create " + path;
        return false;
    }
    file << WavHeader(0);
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
    length_ = currentTime();
    recording_ = false;
    std::vector<int16_t> samples = render(source_, length_);
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    if (!file) {
        error_ = "cannot write " + path_;
        return false;
    }
    file << WavHeader(uint32_t(samples.size() * 2));
    std::string data;
    data.reserve(samples.size() * 2);
    for (int16_t s : samples) PutLE(data, uint16_t(s), 2);
    file << data;
    file.flush();
    if (!file) {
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
    size_t n = seconds > 0 ? size_t(std::llround(seconds * kSampleRate)) : 0;
    std::vector<int16_t> out(n, 0);
    if (source.kind == AudioSource::Kind::Tone) {
        double amplitude = std::clamp(source.amplitude, 0.0, 1.0) * 32767.0;
        for (size_t i = 0; i < n; ++i)
            out[i] = int16_t(std::lround(
                amplitude * std::sin(2 * std::numbers::pi * source.frequency * double(i) / kSampleRate)));
    }
    return out;
}

}  // namespace kit
