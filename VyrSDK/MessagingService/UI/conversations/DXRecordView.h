#pragma once
// The square overlay shown in the middle of the chat while the record button is
// held: a level meter (one of 20 pictures, every 0.05 s, from the voice
// recorder's input level) and a hint on how to cancel. It records nothing: the
// input bar forwards the record button's touches, the chat screen runs the
// recording. One overlay serves every recording of a chat screen.

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/View.h"

class DXRecordView : public kit::View {
public:
    static constexpr const char* kHoldHint = " 手指上滑，取消发送 ";
    static constexpr const char* kReleaseHint = " 松开手指，取消发送 ";
    static constexpr double kMeterInterval = 0.05;

    explicit DXRecordView(const kit::Rect& frame = kit::Rect(90, 130, 140, 140));
    ~DXRecordView() override;

    // The picture (1...20) for a recorder level: steps of 0.05, each open at the
    // bottom and closed at the top; 0.05 and below (negatives too) show 1.
    static int imageIndexForLevel(double level);
    static std::string imageNameForIndex(int index);

    // Where the level comes from; the messaging library's recorder by default.
    void setLevelSource(std::function<double()> source) { levelSource_ = std::move(source); }

    void recordButtonTouchDown();
    void recordButtonTouchUpInside();
    void recordButtonTouchUpOutside();
    void recordButtonDragOutside();
    void recordButtonDragInside();
    // One meter update.
    void setVoiceImage();

    bool isMetering() const { return timer_ && timer_->isValid(); }
    int currentImageIndex() const { return currentIndex_; }
    std::shared_ptr<kit::Label> textLabel() const { return textLabel_; }
    std::shared_ptr<kit::ImageView> recordAnimationView() const { return recordAnimationView_; }

private:
    void showImage(int index);
    void stopTimer();

    std::shared_ptr<kit::Timer> timer_;
    std::shared_ptr<kit::ImageView> recordAnimationView_;
    std::shared_ptr<kit::Label> textLabel_;
    std::function<double()> levelSource_;
    int currentIndex_ = 1;
};
