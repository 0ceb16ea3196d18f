#pragma once
// The full-screen movie player for a local video file: the pictures, decoded
// with FFmpeg (kit/media/MovieReader) and shown fitted on black at the pace of
// the main loop's clock, and the sound through the device's playback stream.
// It starts playing when it appears, stops when it goes, and closes itself at
// the end of the video as a presented player does; "完成" closes it sooner.
// A file that does not play shows "视频无法播放". Main thread only; decoding
// runs on the main loop, one picture ahead.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/media/AudioStream.h"
#include "platform/kit/media/MovieReader.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/ViewController.h"

namespace kit {

enum class MovieSourceType { Unknown, File, Streaming };

class MoviePlayerViewController : public ViewController {
public:
    static constexpr double kTick = 0.02;
    static constexpr const char* kFailureText = "视频无法播放";

    // `playback`: where the sound goes (the device's playback stream when none is given).
    explicit MoviePlayerViewController(std::string path, std::shared_ptr<AudioPlayback> playback = nullptr);
    ~MoviePlayerViewController() override;

    const std::string& contentPath() const { return path_; }
    MovieSourceType movieSourceType() const { return sourceType_; }
    void setMovieSourceType(MovieSourceType type) { sourceType_ = type; }

    // Opens the file (once); false when it does not play.
    bool prepareToPlay();
    void play();
    void stop();
    bool isPlaying() const { return timer_ != nullptr; }
    bool isPreparedToPlay() const { return reader_ != nullptr; }
    double currentPlaybackTime() const;
    int framesShown() const { return framesShown_; }
    size_t soundSamplesQueued() const { return soundQueued_; }

    std::shared_ptr<ImageView> pictureView() const { return pictureView_; }
    std::shared_ptr<Label> failureLabel() const { return failureLabel_; }
    std::shared_ptr<Button> doneButton() const { return doneButton_; }

    // Full screen: the picture takes the status bar's place too.
    bool prefersStatusBarHidden() const override { return true; }
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void tick();
    void showFailure();
    void close();

    std::string path_;
    std::shared_ptr<AudioPlayback> playback_;
    MovieSourceType sourceType_ = MovieSourceType::Unknown;
    std::unique_ptr<MovieReader> reader_;
    bool failed_ = false;
    std::optional<MovieFrame> pending_;
    std::vector<int16_t> sound_;
    std::shared_ptr<Timer> timer_;
    double startedAt_ = 0;
    double position_ = 0;
    bool ended_ = false;
    int framesShown_ = 0;
    size_t soundQueued_ = 0;
    std::shared_ptr<ImageView> pictureView_;
    std::shared_ptr<Label> failureLabel_;
    std::shared_ptr<Button> doneButton_;
};

}  // namespace kit
