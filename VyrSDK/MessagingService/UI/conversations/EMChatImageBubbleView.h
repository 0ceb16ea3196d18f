#pragma once
// The bubble of an image message: the thumbnail fitted into a 120-point box
// (the longer side 120, the aspect kept) inside the bubble's margins; the box
// comes from the model's size, so the picture, decoded off the main thread
// (ChatThumbnails), fills a bubble already laid out; the bubble waits only for
// the picture of the message it shows. A tap sends
// kRouterEventImageBubbleTapEventName.

#include <memory>

#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"

class EMChatImageBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kMaxImageEdge = 120;
    static constexpr const char* kDownloadFailImage = "Resource.bundle/images/EMChat/ChatView/imageDownloadFail.png";

    explicit EMChatImageBubbleView(const kit::Rect& frame = kit::Rect());

    std::shared_ptr<kit::ImageView> imageView() const { return imageView_; }

    void setModel(MessageModelPtr model) override;
    void layoutSubviews() override;
    // The fitted picture plus the tail and margins; the proposal is ignored.
    kit::Size sizeThatFits(kit::Size size) const override;
    static double heightForBubbleWithObject(const MessageModelPtr& model);
    // The model's size fitted into kMaxImageEdge; a square of it when the size is unknown.
    static kit::Size fittedImageSize(const MessageModelPtr& model);

    void bubbleViewPressed(kit::GestureRecognizer& recognizer) override;

private:
    // The decoded thumbnail, or the download-failure image for none.
    void showPicture(const std::shared_ptr<kit::Image>& picture);
    std::shared_ptr<kit::ImageView> imageView_;
    ChatThumbnails::Ticket thumbnail_;
};
