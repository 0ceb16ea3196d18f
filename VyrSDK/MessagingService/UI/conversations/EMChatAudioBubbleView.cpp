/*
 * Fills the bubble from the model in setModel, places the parts for the message's side in
 * layoutSubviews and turns a recognised tap into a router event. The three subviews and both sets
 * of frames are made once, in the constructor, so a bubble given another model only swaps text,
 * pictures and visibility. Size and height are constants, so a new model never changes the row's
 * height.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"

#include <string>

#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/graphics/Image.h"

namespace {

// Appends the digits to the stem as it stands, so a separator before them has to be part of the
// stem.
std::vector<std::shared_ptr<kit::Image>> framesNamed(const std::string& stem) {
    std::vector<std::shared_ptr<kit::Image>> frames;
    for (const char* n : {"000", "001", "002", "003"}) frames.push_back(kit::Image::named(stem + n));
    return frames;
}

}  // namespace

std::vector<std::shared_ptr<kit::Image>> EMChatAudioBubbleView::senderAnimationImages() {
    return framesNamed("Resource.bundle/images/EMChat/ChatView/sender_bubble/chat_sender_audio_playing_");
}

std::vector<std::shared_ptr<kit::Image>> EMChatAudioBubbleView::receiverAnimationImages() {
    // These names have no underscore before the digits.
    return framesNamed("Resource.bundle/images/EMChat/ChatView/receiver_bubble/chat_receiver_audio_playing");
}

EMChatAudioBubbleView::EMChatAudioBubbleView(const kit::Rect& frame) : EMChatBaseBubbleView(frame) {
    animationImageView_ = std::make_shared<kit::ImageView>(kit::Rect(0, 0, kAnimationSize, kAnimationSize));
    animationImageView_->setAnimationDuration(kAnimationDuration);
    addSubview(animationImageView_);

    timeLabel_ = std::make_shared<kit::Label>(kit::Rect(0, 0, kTimeLabelWidth, kTimeLabelHeight));
    timeLabel_->setFont(kit::Font::boldSystem(14));
    timeLabel_->setTextAlignment(kit::TextAlignment::Center);
    timeLabel_->setTextColor(kit::Color::gray());
    timeLabel_->setBackgroundColor(kit::Color::clear());
    addSubview(timeLabel_);

    isReadView_ = std::make_shared<kit::ImageView>(kit::Rect(0, 0, kUnplayedMarkSize, kUnplayedMarkSize));
    isReadView_->setBackgroundColor(kit::Color::red());
    // A radius of half the 10-point side turns the square into a circle.
    isReadView_->layer().setCornerRadius(kUnplayedMarkSize / 2);
    isReadView_->setClipsToBounds(true);
    addSubview(isReadView_);

    senderAnimationImages_ = senderAnimationImages();
    receiverAnimationImages_ = receiverAnimationImages();
}

void EMChatAudioBubbleView::setModel(MessageModelPtr model) {
    // The base stores the model first: the parameter is moved from here, so everything below reads
    // it back through model().
    EMChatBaseBubbleView::setModel(std::move(model));
    const auto& m = this->model();
    timeLabel_->setText(std::to_string(m ? m->time : 0) + "'");
    const bool own = m && m->isSender;
    // A null model counts as received and unplayed, so the mark shows for it too.
    isReadView_->setHidden(own || (m && m->isPlayed));
    // Still picture and frames are both replaced before the start or stop below, so a reused
    // bubble does not animate with the other side's frames.
    animationImageView_->setImage(kit::Image::named(own ? kSenderStillImage : kReceiverStillImage));
    animationImageView_->setAnimationImages(own ? senderAnimationImages_ : receiverAnimationImages_);
    // The stop is needed as well: the bubble may still be animating for the message it showed
    // before.
    if (m && m->isPlaying)
        startAudioAnimation();
    else
        stopAudioAnimation();
    setNeedsLayout();
}

void EMChatAudioBubbleView::layoutSubviews() {
    const kit::Rect b = bounds();
    // At the usual height of 41 the speaker starts at 20.5 - 12.5 = 8 and the label, centred on
    // it, at 8 + 5 = 13.
    const double y = b.height() / 2 - kAnimationSize / 2;
    const double labelY = y + (kAnimationSize - kTimeLabelHeight) / 2;
    if (model() && model()->isSender) {
        // Placed from the right edge: at a width of 81, x is 81 - 5 - 25 - 8 = 43 and the label
        // starts at 43 - 5 - 30 = 8. The mark gets no frame on this side because setModel hides
        // it.
        const double x = b.width() - kTailWidth - kAnimationSize - kInnerMargin;
        animationImageView_->setFrame(kit::Rect(x, y, kAnimationSize, kAnimationSize));
        timeLabel_->setFrame(kit::Rect(x - 5 - kTimeLabelWidth, labelY, kTimeLabelWidth, kTimeLabelHeight));
    } else {
        if (!animationImageView_->isAnimating()) animationImageView_->setImage(kit::Image::named(kReceiverStillImage));
        const double x = kTailWidth + kInnerMargin;
        animationImageView_->setFrame(kit::Rect(x, y, kAnimationSize, kAnimationSize));
        // With x at 13 the label runs from 48 to 78. The mark is centred on the label's right end
        // and on the top edge, from 73 to 83 across and -5 to 5 down, so clipping the bubble to
        // its bounds would cut it.
        const double labelX = x + kAnimationSize + 10;
        timeLabel_->setFrame(kit::Rect(labelX, labelY, kTimeLabelWidth, kTimeLabelHeight));
        isReadView_->setFrame(kit::Rect(labelX + kTimeLabelWidth - kUnplayedMarkSize / 2, -kUnplayedMarkSize / 2,
                                        kUnplayedMarkSize, kUnplayedMarkSize));
    }
}

// Has to give the same height as heightForBubbleWithObject, or the bubble and its row would
// disagree.
kit::Size EMChatAudioBubbleView::sizeThatFits(kit::Size) const { return {kWidth, kHeight}; }

double EMChatAudioBubbleView::heightForBubbleWithObject(const MessageModelPtr&) { return kHeight; }

void EMChatAudioBubbleView::startAudioAnimation() { animationImageView_->startAnimating(); }

void EMChatAudioBubbleView::stopAudioAnimation() { animationImageView_->stopAnimating(); }

void EMChatAudioBubbleView::bubbleViewPressed(kit::GestureRecognizer& recognizer) {
    if (recognizer.state() != kit::GestureRecognized) return;
    sendRouterEvent(kRouterEventAudioBubbleTapEventName);
}
