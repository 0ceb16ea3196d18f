#pragma once
// The bubble of a voice message: the duration in seconds, a speaker that
// animates while the message plays (the model's isPlaying) and, on received
// messages not yet played, a red dot at the top edge. Always 81 x 41 whatever
// the duration. A tap sends kRouterEventAudioBubbleTapEventName.

#include <memory>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"
#include "platform/kit/ui/Label.h"

class EMChatAudioBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kWidth = 81;
    static constexpr double kHeight = 41;
    static constexpr double kAnimationSize = 25;
    static constexpr double kTimeLabelWidth = 30;
    static constexpr double kTimeLabelHeight = 15;
    static constexpr double kUnplayedMarkSize = 10;
    static constexpr double kAnimationDuration = 1.0;
    static constexpr const char* kSenderStillImage =
        "Resource.bundle/images/EMChat/ChatView/sender_bubble/chat_sender_audio_playing_full";
    static constexpr const char* kReceiverStillImage =
        "Resource.bundle/images/EMChat/ChatView/receiver_bubble/chat_receiver_audio_playing_full";

    explicit EMChatAudioBubbleView(const kit::Rect& frame = kit::Rect());

    std::shared_ptr<kit::ImageView> animationImageView() const { return animationImageView_; }
    std::shared_ptr<kit::Label> timeLabel() const { return timeLabel_; }
    std::shared_ptr<kit::ImageView> isReadView() const { return isReadView_; }

    void setModel(MessageModelPtr model) override;
    void layoutSubviews() override;
    kit::Size sizeThatFits(kit::Size size) const override;
    static double heightForBubbleWithObject(const MessageModelPtr& model);

    void startAudioAnimation();
    void stopAudioAnimation();

    void bubbleViewPressed(kit::GestureRecognizer& recognizer) override;

    // The four animation frames of a side, in order.
    static std::vector<std::shared_ptr<kit::Image>> senderAnimationImages();
    static std::vector<std::shared_ptr<kit::Image>> receiverAnimationImages();

private:
    std::shared_ptr<kit::ImageView> animationImageView_;
    std::shared_ptr<kit::Label> timeLabel_;
    std::shared_ptr<kit::ImageView> isReadView_;  // the unplayed mark
    std::vector<std::shared_ptr<kit::Image>> senderAnimationImages_;
    std::vector<std::shared_ptr<kit::Image>> receiverAnimationImages_;
};
