#pragma once
// The bubble of a location message: a map preview with the address written
// across its lower part. As wide as the address needs (at most 130 points of
// text) but at least the preview's 95; always 111 high. A tap sends
// kRouterEventLocationBubbleTapEventName.

#include <memory>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/ui/Label.h"

class EMChatLocationBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kPreviewSize = 95;
    static constexpr double kHeight = 111;
    static constexpr double kMaxAddressWidth = 130;
    static constexpr double kAddressHeight = 25;
    static constexpr const char* kPreviewImage =
        "Resource.bundle/images/EMChat/ChatView/chatLocation/chat_location_preview";

    explicit EMChatLocationBubbleView(const kit::Rect& frame = kit::Rect());

    std::shared_ptr<kit::ImageView> locationImageView() const { return locationImageView_; }
    std::shared_ptr<kit::Label> addressLabel() const { return addressLabel_; }

    void setModel(MessageModelPtr model) override;
    void layoutSubviews() override;
    kit::Size sizeThatFits(kit::Size size) const override;
    static double heightForBubbleWithObject(const MessageModelPtr& model);
    static kit::Font addressFont();
    // The address measured in the label's font within 130 x 25, wrapped by character.
    static kit::Size measureAddress(const std::string& address);

    void bubbleViewPressed(kit::GestureRecognizer& recognizer) override;

private:
    std::shared_ptr<kit::ImageView> locationImageView_;
    std::shared_ptr<kit::Label> addressLabel_;
};
