/*
 * Shows a message's thumbnail, at once when the shared cache has it and otherwise through a load
 * callback. setModel decides between the two, and layoutSubviews gives the picture the content
 * frame. Size and height both come from fittedImageSize, which reads only the model, so a picture
 * arriving late does not move the rows.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"

#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/graphics/Image.h"

EMChatImageBubbleView::EMChatImageBubbleView(const kit::Rect& frame) : EMChatBaseBubbleView(frame) {
    imageView_ = std::make_shared<kit::ImageView>();
    imageView_->setContentMode(kit::ContentMode::ScaleToFill);
    addSubview(imageView_);
}

void EMChatImageBubbleView::setModel(MessageModelPtr model) {
    EMChatBaseBubbleView::setModel(std::move(model));
    const auto& m = this->model();
    const std::string path = m ? m->thumbnailPath : std::string();
    setNeedsLayout();
    auto& thumbnails = ChatThumbnails::shared();
    // An empty path counts as a known picture that is null, so the failure image shows at once and
    // no load starts. An empty optional, by contrast, means the cache has no answer yet.
    if (auto known = path.empty() ? std::optional<ChatThumbnails::Picture>(nullptr) : thumbnails.cached(path)) {
        thumbnail_ = {};
        showPicture(*known);
        return;
    }
    // Until the picture is decoded the bubble stays empty, at its size. The ticket of the message
    // shown before goes: a reused cell no longer waits for that picture.
    imageView_->setImage(nullptr);
    thumbnail_ = thumbnails.load(path, kit::weakCallback(*this, [](EMChatImageBubbleView& self, const ChatThumbnails::Picture& p) {
        self.showPicture(p);
    }));
}

void EMChatImageBubbleView::showPicture(const std::shared_ptr<kit::Image>& picture) {
    imageView_->setImage(picture ? picture : kit::Image::named(kDownloadFailImage));
}

void EMChatImageBubbleView::layoutSubviews() { imageView_->setFrame(contentFrame()); }

kit::Size EMChatImageBubbleView::fittedImageSize(const MessageModelPtr& model) {
    // Zero, negative and NaN sides all fail the test below, so the divisions after it have a
    // positive divisor.
    const double w = model ? model->size.width : 0;
    const double h = model ? model->size.height : 0;
    // A size the library does not know (or a broken one) gets the full square.
    if (!(w > 0) || !(h > 0)) return {kMaxImageEdge, kMaxImageEdge};
    // 300 x 200 gives 120 x 80 and 200 x 300 gives 80 x 120; a square takes the last line. Small
    // pictures are enlarged: 60 x 30 becomes 120 x 60.
    if (w > h) return {kMaxImageEdge, kMaxImageEdge / w * h};
    return {kMaxImageEdge / h * w, kMaxImageEdge};
}

kit::Size EMChatImageBubbleView::sizeThatFits(kit::Size) const {
    const kit::Size fitted = fittedImageSize(model());
    // Adds exactly what contentFrame takes off: a fitted 120 x 80 asks for 141 x 96, and the
    // content frame is 120 x 80 again.
    return {fitted.width + kTailWidth + 2 * kInnerMargin, fitted.height + 2 * kInnerMargin};
}

double EMChatImageBubbleView::heightForBubbleWithObject(const MessageModelPtr& model) {
    return fittedImageSize(model).height + 2 * kInnerMargin;
}

void EMChatImageBubbleView::bubbleViewPressed(kit::GestureRecognizer& recognizer) {
    if (recognizer.state() != kit::GestureRecognized) return;
    sendRouterEvent(kRouterEventImageBubbleTapEventName);
}
