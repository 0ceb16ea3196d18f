/*
 * Spreads a stretchable preview over the content frame and writes the address inside it. setModel
 * sets picture and text, while sizeThatFits measures the address again to find the width. The
 * label and measureAddress share one font and wrap mode, so a change to either has to reach both.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatLocationBubbleView.h"

#include <algorithm>

#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/graphics/Image.h"

EMChatLocationBubbleView::EMChatLocationBubbleView(const kit::Rect& frame) : EMChatBaseBubbleView(frame) {
    locationImageView_ = std::make_shared<kit::ImageView>(kit::Rect(0, 0, kPreviewSize, kPreviewSize));
    addSubview(locationImageView_);

    addressLabel_ = std::make_shared<kit::Label>();
    addressLabel_->setFont(addressFont());
    addressLabel_->setTextColor(kit::Color::white());
    addressLabel_->setNumberOfLines(0);
    addressLabel_->setLineBreakMode(kit::LineBreakMode::CharWrap);
    addressLabel_->setBackgroundColor(kit::Color::clear());
    // A child of the preview, not of the bubble, so its frame is in the preview's coordinates.
    locationImageView_->addSubview(addressLabel_);
}

kit::Font EMChatLocationBubbleView::addressFont() { return kit::Font::system(10); }

kit::Size EMChatLocationBubbleView::measureAddress(const std::string& address) {
    // With no address the width falls back to the preview's own in sizeThatFits.
    if (address.empty()) return {0, 0};
    const kit::Size size =
        addressFont().measure(address, kit::Size{kMaxAddressWidth, kAddressHeight}, kit::LineBreakMode::CharWrap);
    // A long address is cut to what fits; the bubble never grows past the limit.
    return {std::min(size.width, kMaxAddressWidth), std::min(size.height, kAddressHeight)};
}

void EMChatLocationBubbleView::setModel(MessageModelPtr model) {
    EMChatBaseBubbleView::setModel(std::move(model));
    auto preview = kit::Image::named(kPreviewImage);
    // The caps of 10 keep the picture's left and top parts unscaled when a long address widens the
    // bubble.
    locationImageView_->setImage(preview ? preview->stretchable(10, 10) : nullptr);
    addressLabel_->setText(this->model() ? this->model()->address : std::string());
    setNeedsLayout();
}

void EMChatLocationBubbleView::layoutSubviews() {
    const kit::Rect content = contentFrame();
    locationImageView_->setFrame(content);
    // At the fixed height of 111 the content is 95 high, so the label runs from 65 to 90 and
    // leaves 5 points below it.
    addressLabel_->setFrame(kit::Rect(5, content.height() - 30, content.width() - 10, kAddressHeight));
}

kit::Size EMChatLocationBubbleView::sizeThatFits(kit::Size) const {
    const kit::Size address = measureAddress(model() ? model()->address : std::string());
    // An address 40 wide gives 95 + 16 + 5 = 116, one 120 wide gives 141, and the limit of 130
    // caps the bubble at 151.
    return {std::max(kPreviewSize, address.width) + 2 * kInnerMargin + kTailWidth, kHeight};
}

double EMChatLocationBubbleView::heightForBubbleWithObject(const MessageModelPtr&) { return kHeight; }

void EMChatLocationBubbleView::bubbleViewPressed(kit::GestureRecognizer& recognizer) {
    if (recognizer.state() != kit::GestureRecognized) return;
    sendRouterEvent(kRouterEventLocationBubbleTapEventName);
}
