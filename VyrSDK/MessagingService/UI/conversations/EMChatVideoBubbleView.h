#pragma once
// The bubble of a video message: the image bubble showing the video's
// thumbnail, with a play button in the middle. The button sends
// kRouterEventChatCellVideoTapEventName; a tap elsewhere on the bubble sends
// the image bubble's event.

#include <memory>

#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "platform/kit/ui/Button.h"

class EMChatVideoBubbleView : public EMChatImageBubbleView {
public:
    static constexpr double kPlayButtonSize = 50;
    static constexpr const char* kPlayImage = "Resource.bundle/images/EMChat/ChatView/chat_video_play.png";

    explicit EMChatVideoBubbleView(const kit::Rect& frame = kit::Rect());

    std::shared_ptr<kit::Button> videoPlayButton() const { return videoPlayButton_; }

    void layoutSubviews() override;
    void playVideoAction(kit::Control& sender);

private:
    std::shared_ptr<kit::Button> videoPlayButton_;
};
