/*
 * Lays a play button over the image bubble, whose code still loads and places the thumbnail. A
 * touch on the button goes through playVideoAction to the shared sendRouterEvent, which adds the
 * message.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatVideoBubbleView.h"

#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/graphics/Image.h"

EMChatVideoBubbleView::EMChatVideoBubbleView(const kit::Rect& frame) : EMChatImageBubbleView(frame) {
    videoPlayButton_ = std::make_shared<kit::Button>(kit::ButtonType::Custom);
    videoPlayButton_->setFrame(kit::Rect(0, 0, kPlayButtonSize, kPlayButtonSize));
    videoPlayButton_->setBackgroundImage(kit::Image::named(kPlayImage), kit::ControlState::Normal);
    // The button lives inside this bubble, so it never outlives it.
    videoPlayButton_->addTarget([this](kit::Control& sender) { playVideoAction(sender); },
                                kit::ControlEvent::TouchUpInside);
    // Added after the base constructor's image view, so the button lies above the thumbnail.
    addSubview(videoPlayButton_);
}

void EMChatVideoBubbleView::layoutSubviews() {
    EMChatImageBubbleView::layoutSubviews();
    const kit::Rect b = bounds();
    // Centred on the whole bounds, tail included: in a bubble 141 wide the button's middle is at
    // 70.5, the picture's at 73 when received.
    videoPlayButton_->setFrame(kit::Rect(b.width() / 2 - kPlayButtonSize / 2, b.height() / 2 - kPlayButtonSize / 2,
                                         kPlayButtonSize, kPlayButtonSize));
}

void EMChatVideoBubbleView::playVideoAction(kit::Control&) { sendRouterEvent(kRouterEventChatCellVideoTapEventName); }
