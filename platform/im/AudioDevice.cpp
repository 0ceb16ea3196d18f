/*
 * Collects 16-bit samples from a capture stream in memory and writes them to a WAV file at the
 * stop, and plays one WAV voice at a time on a playback stream. Samples move over only when
 * level() or stopRecording() pulls them. recording_ guards the capture side; playing_ holds the
 * current voice until a timer finds its stream drained or a stop takes it away. Results of a stop
 * and playback errors are queued on the main queue, while a natural end calls its completion
 * straight from the timer.
 */
#include "platform/im/AudioDevice.h"
#include "platform/im/PrivateFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "platform/im/MediaCodec.h"
#include "platform/kit/runtime/DispatchQueue.h"

namespace im {

AudioDevice::~AudioDevice() {
    // The timer's closure holds a plain this, so it must be cancelled before the object goes. No
    // completion runs from here.
    if (recording_ && capture_) capture_->stop();
    if (playing_) {
        playing_->timer.cancel();
        if (playback_) playback_->stop();
    }
}

void AudioDevice::setSource(AudioSource source) {
    // Cancel before the swap: afterwards capture() would name the new stream and the old one would
    // never be stopped.
    if (recording_) cancelRecording();
    capture_ = std::make_shared<kit::GeneratedCapture>(std::move(source));
}

kit::AudioCapture& AudioDevice::capture() {
    if (!capture_) capture_ = kit::AudioDevices::capture();
    return *capture_;
}

kit::AudioPlayback& AudioDevice::playback() {
    if (!playback_) playback_ = kit::AudioDevices::playback();
    return *playback_;
}

OptError AudioDevice::startRecording(const std::string& folder) {
    if (recording_) return Error{kErrorRecordBusy, "正在录音"};
    if (!makePrivateFolder(folder)) return Error{kErrorFile, "无法创建录音文件"};
    std::string why;
    if (!capture().start(kSampleRate, &why)) return Error{kErrorRecordFailed, "无法录音: " + why};
    // Set only after the stream has started, so a failed start leaves the device idle and ready
    // for another try.
    recording_ = true;
    recorded_.clear();
    level_ = 0;
    folder_ = folder;
    return std::nullopt;
}

void AudioDevice::pull() {
    if (!recording_) return;
    auto block = capture().read();
    // An empty read keeps the last level, so a meter polling faster than blocks arrive does not
    // drop to zero.
    if (block.empty()) return;
    level_ = kit::peakLevel(block);
    recorded_.insert(recorded_.end(), block.begin(), block.end());
}

double AudioDevice::level() {
    if (!recording_) return 0;
    pull();
    return level_;
}

void AudioDevice::cancelRecording() {
    if (!recording_) return;
    recording_ = false;
    capture().stop();
    recorded_.clear();
    level_ = 0;
}

void AudioDevice::stopRecording(StopCompletion completion) {
    auto answer = [completion](VoicePtr v, OptError e) {
        if (completion) kit::mainQueue().async([completion, v, e] { completion(v, e); });
    };
    if (!recording_) return answer(nullptr, Error{kErrorRecordNotStarted, "录音没有开始"});
    // The last pull has to come before recording_ is cleared, since pull() does nothing without
    // it.
    pull();
    recording_ = false;
    capture().stop();
    std::vector<int16_t> samples = std::move(recorded_);
    recorded_.clear();
    level_ = 0;
    const double seconds = double(samples.size()) / kSampleRate;
    // At 8000 samples a second, 7999 samples are refused and 8000 pass. A refused recording leaves
    // no file.
    if (seconds < kMinimumDuration) return answer(nullptr, Error{kErrorRecordTooShort, "录音时间太短"});
    auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // The counter keeps two names apart when both fall in the same millisecond.
    std::string path = (std::filesystem::path(folder_) / ("rec-" + std::to_string(stamp) + "-" +
                                                          std::to_string(++recordings_) + ".wav"))
                           .string();
    if (!MediaCodec::writeWav(path, samples, kSampleRate)) return answer(nullptr, Error{kErrorFile, "无法写入录音文件"});
    auto voice = std::make_shared<Voice>(Voice{path, "audio", std::max(1, int(std::lround(seconds)))});
    answer(voice, std::nullopt);
}

void AudioDevice::play(const VoicePtr& voice, PlayCompletion completion) {
    // Runs before the new voice is checked, so the old one ends even if the new one cannot play.
    stopPlaying();
    auto fail = [completion](const std::string& text) {
        if (completion) kit::mainQueue().async([completion, text] { completion(Error{kErrorPlayFailed, text}); });
    };
    if (!voice || voice->localPath.empty()) return fail("没有语音文件");
    auto wav = MediaCodec::readWav(voice->localPath);
    if (!wav || wav->samples.empty()) return fail("语音文件无法播放");
    const auto mono = kit::mixToMono(wav->samples, wav->channels);
    playback().stop();  // one voice at a time on the stream, whoever queued before
    if (!playback().play(mono, wav->rate)) return fail("语音无法播放");
    auto p = std::make_shared<Playback>();
    p->completion = std::move(completion);
    const double seconds = double(mono.size()) / wav->rate;
    // A 3 second voice is given up on 8 seconds after it was queued.
    p->drainUntil = kit::mainLoop().now() + seconds + kMaxDrainWait;
    playing_ = p;
    awaitEnd(p, seconds);
}

// Done when the stream has nothing left to sound (a real device lags its samples a little).
void AudioDevice::awaitEnd(const std::shared_ptr<Playback>& p, double delay) {
    std::weak_ptr<Playback> weak = p;
    p->timer = kit::mainLoop().after(delay, [this, weak] {
        auto p = weak.lock();
        // A timer left from an earlier voice must not end the one playing now.
        if (!p || playing_ != p) return;
        const double left = playback().queuedSeconds();
        // The first wait is the voice's full length; after that it looks again every 0.05 s at
        // most until the queue is empty or the deadline passes.
        if (left > 0.001 && kit::mainLoop().now() < p->drainUntil) return awaitEnd(p, std::min(left, 0.05));
        // Cleared before the completion runs, so that the completion sees isPlaying() false and
        // may start the next voice.
        playing_.reset();
        if (p->completion) p->completion(std::nullopt);
    });
}

void AudioDevice::stopPlaying() {
    auto p = std::move(playing_);
    playing_.reset();
    if (!p) return;
    p->timer.cancel();
    playback().stop();
    // A stop counts as a normal end, without an error. The queued call keeps the completion from
    // running inside the caller's own stopPlaying() or play().
    if (p->completion) kit::mainQueue().async([c = p->completion] { c(std::nullopt); });
}

}  // namespace im
