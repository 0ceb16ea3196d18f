#include "platform/im/AudioDevice.h"
#include "platform/im/PrivateFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "platform/im/MediaCodec.h"
#include "platform/kit/runtime/DispatchQueue.h"

namespace im {

namespace {
double loopNow() { return kit::mainLoop().now(); }
}  // namespace

OptError AudioDevice::startRecording(const std::string& folder) {
    if (recording_) return Error{kErrorRecordBusy, "正在录音"};
    if (!makePrivateFolder(folder)) return Error{kErrorFile, "无法创建录音文件"};
    recording_ = true;
    startedAt_ = loopNow();
    folder_ = folder;
    return std::nullopt;
}

std::vector<int16_t> AudioDevice::render(double seconds) const {
    size_t n = size_t(std::max(0.0, seconds) * kSampleRate);
    std::vector<int16_t> out(n, 0);
    if (source_.kind == AudioSource::Kind::Tone) {
        double a = std::clamp(source_.amplitude, 0.0, 1.0) * 32767;
        for (size_t i = 0; i < n; ++i)
            out[i] = int16_t(a * std::sin(2 * M_PI * source_.frequency * double(i) / kSampleRate));
    } else if (source_.kind == AudioSource::Kind::File) {
        if (auto wav = MediaCodec::readWav(source_.path); wav && !wav->samples.empty()) {
            size_t frames = wav->samples.size() / size_t(wav->channels);
            for (size_t i = 0; i < n && frames > 0; ++i) {
                // Nearest sample at our rate, first channel, looped.
                size_t f = size_t(double(i) * wav->rate / kSampleRate) % frames;
                out[i] = wav->samples[f * size_t(wav->channels)];
            }
        }
    }
    return out;
}

void AudioDevice::stopRecording(StopCompletion completion) {
    auto answer = [completion](VoicePtr v, OptError e) {
        if (completion) kit::mainQueue().async([completion, v, e] { completion(v, e); });
    };
    if (!recording_) return answer(nullptr, Error{kErrorRecordNotStarted, "录音没有开始"});
    recording_ = false;
    double seconds = loopNow() - startedAt_;
    if (seconds < kMinimumDuration) return answer(nullptr, Error{kErrorRecordTooShort, "录音时间太短"});
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    std::string path = (std::filesystem::path(folder_) / ("rec-" + std::to_string(stamp) + "-" +
                                                          std::to_string(++recordings_) + ".wav"))
                           .string();
    if (!MediaCodec::writeWav(path, render(seconds), kSampleRate))
        return answer(nullptr, Error{kErrorFile, "无法写入录音文件"});
    auto voice = std::make_shared<Voice>(Voice{path, "audio", std::max(1, int(std::lround(seconds)))});
    answer(voice, std::nullopt);
}

double AudioDevice::level() const {
    if (!recording_) return 0;
    switch (source_.kind) {
        case AudioSource::Kind::Silence: return 0;
        case AudioSource::Kind::Tone: return std::clamp(source_.amplitude, 0.0, 1.0);
        case AudioSource::Kind::File: {
            // Peak of the 50 ms just recorded.
            double t = loopNow() - startedAt_;
            auto window = render(t + 0.05);
            size_t from = window.size() > 400 ? window.size() - 400 : 0;
            int peak = 0;
            for (size_t i = from; i < window.size(); ++i) peak = std::max(peak, std::abs(int(window[i])));
            return peak / 32768.0;
        }
    }
    return 0;
}

void AudioDevice::play(const VoicePtr& voice, PlayCompletion completion) {
    stopPlaying();
    auto fail = [completion](const std::string& text) {
        if (completion) kit::mainQueue().async([completion, text] { completion(Error{kErrorPlayFailed, text}); });
    };
    if (!voice || voice->localPath.empty()) return fail("没有语音文件");
    auto wav = MediaCodec::readWav(voice->localPath);
    if (!wav) return fail("语音文件无法播放");
    double duration = voice->duration > 0 ? voice->duration : wav->duration();
    auto playback = std::make_shared<Playback>();
    playback->completion = std::move(completion);
    playing_ = playback;
    std::weak_ptr<Playback> weak = playback;
    playback->timer = kit::mainLoop().after(duration, [this, weak] {
        auto p = weak.lock();
        if (!p || playing_ != p) return;
        playing_.reset();
        if (p->completion) p->completion(std::nullopt);
    });
}

void AudioDevice::stopPlaying() {
    auto p = std::move(playing_);
    playing_.reset();
    if (!p) return;
    p->timer.cancel();
    if (p->completion) kit::mainQueue().async([c = p->completion] { c(std::nullopt); });
}

}  // namespace im
