/*
 * Shows the sound level and a hint while a voice message is being recorded. A press starts a timer
 * on the main run loop, and each tick reads the level and picks one of twenty pictures for it.
 * Either kind of release stops that timer and nothing else: recording, and putting the view on
 * screen or removing it, are left to the callers.
 */
#include "VyrSDK/MessagingService/UI/conversations/DXRecordView.h"

#include <array>
#include <cstdio>

#include "platform/im/Client.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/WeakCallback.h"

namespace {
// Written out rather than k * 0.05: 3 * 0.05 is not 0.15 in binary floating point.
constexpr std::array<double, 19> kThresholds{0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50,
                                             0.55, 0.60, 0.65, 0.70, 0.75, 0.80, 0.85, 0.90, 0.95};
}  // namespace

DXRecordView::DXRecordView(const kit::Rect& frame) : kit::View(frame) {
    const double w = bounds().width(), h = bounds().height();
    auto back = std::make_shared<kit::View>(bounds());
    back->setBackgroundColor(kit::Color::gray());
    back->layer().setCornerRadius(5);
    back->setClipsToBounds(true);
    back->setAlpha(0.6);
    addSubview(back);

    recordAnimationView_ = std::make_shared<kit::ImageView>(kit::Rect(10, 0, w - 20, h - 10));
    recordAnimationView_->setImage(kit::Image::named(imageNameForIndex(1)));
    addSubview(recordAnimationView_);

    textLabel_ = std::make_shared<kit::Label>(kit::Rect(5, h - 30, w - 10, 25));
    textLabel_->setTextAlignment(kit::TextAlignment::Center);
    textLabel_->setBackgroundColor(kit::Color::clear());
    textLabel_->setText(kHoldHint);
    textLabel_->setFont(kit::Font::system(13));
    textLabel_->setTextColor(kit::Color::white());
    textLabel_->layer().setCornerRadius(5);
    textLabel_->layer().setBorderColor(kit::Color::rgba(1, 0, 0, 0.5));
    textLabel_->setClipsToBounds(true);
    addSubview(textLabel_);

    // Without a client the level counts as 0, which shows the first picture.
    levelSource_ = [] {
        auto client = im::Client::shared();
        return client ? client->recorderLevel() : 0.0;
    };
}

// The run loop may still hold the timer, so it is invalidated and not just released.
DXRecordView::~DXRecordView() { stopTimer(); }

// Each limit belongs to the lower picture: 0.15 gives 3 and 0.16 gives 4. Levels up to 0.05,
// negative ones included, give 1, and those above 0.95 give 20.
int DXRecordView::imageIndexForLevel(double level) {
    for (size_t k = 0; k < kThresholds.size(); ++k)
        if (level <= kThresholds[k]) return static_cast<int>(k) + 1;
    return 20;
}

std::string DXRecordView::imageNameForIndex(int index) {
    char name[96];
    // The number is padded to three digits, so index 7 ends in 007.
    std::snprintf(name, sizeof name, "Resource.bundle/images/EMChat/ChatView/audio/VoiceSearchFeedback%03d", index);
    return name;
}

void DXRecordView::showImage(int index) {
    currentIndex_ = index;
    recordAnimationView_->setImage(kit::Image::named(imageNameForIndex(index)));
}

void DXRecordView::stopTimer() {
    // Can be called repeatedly or before any press, since a missing timer is skipped.
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void DXRecordView::recordButtonTouchDown() {
    textLabel_->setText(kHoldHint);
    textLabel_->setBackgroundColor(kit::Color::clear());
    // A timer left from a press that never ended would otherwise keep running beside the new one.
    stopTimer();
    timer_ = kit::RunLoop::main().scheduleTimer(kMeterInterval, kit::weakCallback(*this, &DXRecordView::setVoiceImage));
}

void DXRecordView::recordButtonTouchUpInside() { stopTimer(); }

void DXRecordView::recordButtonTouchUpOutside() { stopTimer(); }

void DXRecordView::recordButtonDragOutside() {
    // The timer keeps running, so the picture still follows the voice while the finger is outside.
    textLabel_->setText(kReleaseHint);
    textLabel_->setBackgroundColor(kit::Color::red());
}

void DXRecordView::recordButtonDragInside() {
    textLabel_->setText(kHoldHint);
    textLabel_->setBackgroundColor(kit::Color::clear());
}

void DXRecordView::setVoiceImage() {
    showImage(1);
    const double level = levelSource_ ? levelSource_() : 0.0;
    showImage(imageIndexForLevel(level));
}
