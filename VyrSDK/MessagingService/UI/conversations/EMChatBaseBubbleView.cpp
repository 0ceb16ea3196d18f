/*
 * Holds what the message bubbles share: the model, the background picture and a tap recogniser
 * that ends in a virtual handler. setModel picks the background by side, contentFrame derives the
 * content area from the same side, and sendRouterEvent attaches the model to each event. A null
 * model is treated as received.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"

#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/graphics/Image.h"

EMChatBaseBubbleView::EMChatBaseBubbleView(const kit::Rect& frame) : kit::View(frame) {
    backImageView_ = std::make_shared<kit::ImageView>(bounds());
    backImageView_->setUserInteractionEnabled(true);
    backImageView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    // Added before any subclass adds its content, so the background stays beneath it.
    addSubview(backImageView_);
    // The call is virtual, so a subclass's override gets the tap without a recogniser of its own.
    addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
        [this](kit::GestureRecognizer& recognizer) { bubbleViewPressed(recognizer); }));
    setBackgroundColor(kit::Color::clear());
}

void EMChatBaseBubbleView::setModel(MessageModelPtr model) {
    model_ = std::move(model);
    const bool own = model_ && model_->isSender;
    // The caps keep the tail and the corners; the one column and row after them stretch.
    auto image = kit::Image::named(own ? kSenderBackground : kReceiverBackground);
    backImageView_->setImage(image ? image->stretchable(own ? 5 : 35, 35) : nullptr);
}

double EMChatBaseBubbleView::heightForBubbleWithObject(const MessageModelPtr&) { return 30; }

kit::Rect EMChatBaseBubbleView::contentFrame() const {
    const kit::Rect b = bounds();
    const bool received = !(model_ && model_->isSender);
    // At 81 x 41 the content is 60 x 25, starting at x 13 when received and at 8 when sent.
    return kit::Rect(received ? kTailWidth + kInnerMargin : kInnerMargin, kInnerMargin,
                     b.width() - kTailWidth - 2 * kInnerMargin, b.height() - 2 * kInnerMargin);
}

void EMChatBaseBubbleView::bubbleViewPressed(kit::GestureRecognizer& recognizer) {
    if (recognizer.state() != kit::GestureRecognized) return;
    sendRouterEvent(kRouterEventChatCellBubbleTapEventName);
}

void EMChatBaseBubbleView::sendRouterEvent(const char* name, kit::RouterUserInfo extra) {
    // Set after the caller's keys, so the model replaces an entry of the same key in extra.
    extra[kRouterEventMessageKey] = model_;
    routerEvent(name, extra);
}
