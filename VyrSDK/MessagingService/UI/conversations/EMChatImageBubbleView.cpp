#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"

#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/graphics/Image.h"

EMChatImageBubbleView::EMChatImageBubbleView(const kit::Rect& frame) : EMChatBaseBubbleView(frame) {
    imageView_ = std::make_shared<kit::ImageView>();
    imageView_->setContentMode(kit::ContentMode::ScaleToFill);
    addSubview(imageView_);
}

void EMChatImageBubbleView::setModel(MessageModelPtr model) {
    EMChatBaseBubbleView::setModel(std::move(model));
    const auto& m = this->model();
    std::shared_ptr<kit::Image> picture;
    if (m) {
        picture = m->isSender ? m->image : m->thumbnailImage;
        if (!picture) picture = m->image;
    }
    if (!picture) picture = kit::Image::named(kDownloadFailImage);
    imageView_->setImage(picture);
    setNeedsLayout();
}

void EMChatImageBubbleView::layoutSubviews() { imageView_->setFrame(contentFrame()); }

kit::Size EMChatImageBubbleView::fittedImageSize(const MessageModelPtr& model) {
    const double w = model ? model->size.width : 0;
    const double h = model ? model->size.height : 0;
    // A size the library does not know (or a broken one) gets the full square.
    if (!(w > 0) || !(h > 0)) return {kMaxImageEdge, kMaxImageEdge};
    if (w > h) return {kMaxImageEdge, kMaxImageEdge / w * h};
    return {kMaxImageEdge / h * w, kMaxImageEdge};
}

kit::Size EMChatImageBubbleView::sizeThatFits(kit::Size) const {
    const kit::Size fitted = fittedImageSize(model());
    return {fitted.width + kTailWidth + 2 * kInnerMargin, fitted.height + 2 * kInnerMargin};
}

double EMChatImageBubbleView::heightForBubbleWithObject(const MessageModelPtr& model) {
    return fittedImageSize(model).height + 2 * kInnerMargin;
}

void EMChatImageBubbleView::bubbleViewPressed(kit::GestureRecognizer& recognizer) {
    if (recognizer.state() != kit::GestureRecognized) return;
    sendRouterEvent(kRouterEventImageBubbleTapEventName);
}
