/*
 * Plays a video file on a main loop timer, showing at each tick the newest picture that is due and
 * handing decoded sound to the playback. Appearing starts it; disappearing stops it and keeps the
 * position for a later play(). One picture is held decoded ahead in pending_, and when no more
 * come and the sound has run out, the player closes itself.
 */
#include "platform/kit/ui/movie/MoviePlayerViewController.h"

#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/WeakCallback.h"

namespace kit {

MoviePlayerViewController::MoviePlayerViewController(std::string path, std::shared_ptr<AudioPlayback> playback)
    : path_(std::move(path)), playback_(playback ? std::move(playback) : AudioDevices::playback()) {}

MoviePlayerViewController::~MoviePlayerViewController() { stop(); }

bool MoviePlayerViewController::prepareToPlay() {
    if (reader_) return true;
    // A failure is final: the file is not tried again.
    if (failed_) return false;
    reader_ = MovieReader::open(path_);
    // Opening counts as success only once a first picture decodes; sound met on the way waits in
    // sound_ for the first tick.
    if (reader_) pending_ = reader_->nextFrame(sound_);
    if (!reader_ || !pending_) {
        reader_.reset();
        failed_ = true;
        showFailure();
        return false;
    }
    return true;
}

void MoviePlayerViewController::showFailure() {
    // The label is missing when preparing fails before the view loads; viewDidLoad then calls this
    // again.
    if (failureLabel_) failureLabel_->setHidden(!failed_);
}

void MoviePlayerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(Color::black());
    const Rect bounds = v->bounds();
    pictureView_ = std::make_shared<ImageView>(bounds);
    pictureView_->setContentMode(ContentMode::ScaleAspectFit);
    pictureView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->addSubview(pictureView_);

    failureLabel_ = std::make_shared<Label>(Rect(0, bounds.height() / 2 - 15, bounds.width(), 30));
    failureLabel_->setText(kFailureText);
    failureLabel_->setTextColor(Color::white());
    failureLabel_->setTextAlignment(TextAlignment::Center);
    failureLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin |
                                       Autoresizing::FlexibleBottomMargin);
    v->addSubview(failureLabel_);
    showFailure();

    doneButton_ = std::make_shared<Button>(ButtonType::Custom, Rect(8, 24, 60, 32));
    doneButton_->setTitle("完成", ControlState::Normal);
    doneButton_->setTitleColor(Color::white(), ControlState::Normal);
    doneButton_->setBackgroundColor(Color::white(0.2, 0.6));
    doneButton_->layer().setCornerRadius(5);
    doneButton_->setAccessibilityLabel("done");
    doneButton_->addTarget(weakCallback(*this, [](MoviePlayerViewController& self, Control&) { self.close(); }),
                           ControlEvent::TouchUpInside);
    // Added last so that it lies over the picture.
    v->addSubview(doneButton_);
}

void MoviePlayerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    play();
}

void MoviePlayerViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    stop();
}

double MoviePlayerViewController::currentPlaybackTime() const {
    return timer_ ? RunLoop::main().now() - startedAt_ : position_;
}

void MoviePlayerViewController::play() {
    if (timer_ || ended_ || !prepareToPlay()) return;
    // Resuming shifts the start back: at clock 100 with position 12 it becomes 88, so clock 103
    // reads 15.
    startedAt_ = RunLoop::main().now() - position_;
    timer_ = RunLoop::main().scheduleTimer(kTick, weakCallback(*this, &MoviePlayerViewController::tick));
    tick();
}

void MoviePlayerViewController::stop() {
    // Lets the destructor, the disappearance and close() all call this without overwriting the
    // saved position.
    if (!timer_) return;
    position_ = RunLoop::main().now() - startedAt_;
    timer_->invalidate();
    timer_.reset();
    if (playback_) playback_->stop();
}

void MoviePlayerViewController::tick() {
    if (!timer_) return;
    // The sound goes out as it is decoded, ahead of its pictures: the stream plays it at its own pace.
    auto flushSound = [this] {
        if (sound_.empty()) return;
        if (playback_ && playback_->play(sound_, reader_->soundRate())) soundQueued_ += sound_.size();
        sound_.clear();
    };
    flushSound();
    const double t = RunLoop::main().now() - startedAt_;
    std::optional<MovieFrame> due;
    // A late tick skips pictures: with times 0.00, 0.04 and 0.08 at t = 0.1, just the last is
    // shown, but the sound decoded with all three goes out.
    while (pending_ && pending_->time <= t) {
        due = std::move(pending_);
        pending_ = reader_->nextFrame(sound_);
        flushSound();
    }
    if (due) {
        ++framesShown_;
        if (pictureView_) pictureView_->setImage(Image::fromPixels(std::move(due->rgba), due->width, due->height));
    }
    if (pending_) return;
    // The last picture stays up for the rest of the video (and its sound) before the player closes.
    const double end = std::max(reader_->duration(), t);
    // With a duration of 10 the player waits at t = 9.9; from 10 on, only sound still queued holds
    // it open.
    if (t < end || (playback_ && playback_->queuedSeconds() > 0.001)) return;
    ended_ = true;
    stop();
    close();
}

void MoviePlayerViewController::close() {
    stop();
    // A player that nobody presented just stops and keeps its last picture.
    if (presentingViewController()) dismissViewController(true);
}

}  // namespace kit
