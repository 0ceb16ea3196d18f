#pragma once
// The view inside a message cell that draws one message: a stretchable
// background by side (the tail points at the sender), a tap recogniser and the
// size and height the cell asks for. Each message kind has a subclass. A bubble
// never acts on a tap itself: it sends a router event up the responder chain.

#include <memory>

#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/View.h"

class EMChatBaseBubbleView : public kit::View {
public:
    static constexpr double kTailWidth = 5;
    static constexpr double kInnerMargin = 8;
    static constexpr const char* kReceiverBackground = "Resource.bundle/images/EMChat/ChatView/receiver_bubble/chat_receiver_bg";
    static constexpr const char* kSenderBackground = "Resource.bundle/images/EMChat/ChatView/sender_bubble/chat_sender_bg";

    explicit EMChatBaseBubbleView(const kit::Rect& frame = kit::Rect());

    const MessageModelPtr& model() const { return model_; }
    // Stores the model and puts up the background of its side; subclasses call this first.
    virtual void setModel(MessageModelPtr model);
    std::shared_ptr<kit::ImageView> backImageView() const { return backImageView_; }
    // A slot for a thin progress bar; nothing fills it yet.
    std::shared_ptr<kit::View> progressView() const { return progressView_; }
    void setProgressView(std::shared_ptr<kit::View> view) { progressView_ = std::move(view); }

    // The base bubble has no content of its own: the row height it asks for.
    static double heightForBubbleWithObject(const MessageModelPtr& model);
    // Where the content goes: the bounds less the tail (on the sender's side) and the margin.
    kit::Rect contentFrame() const;

    // Sends kRouterEventChatCellBubbleTapEventName; every kind of bubble replaces it.
    virtual void bubbleViewPressed(kit::GestureRecognizer& recognizer);

protected:
    // Sends `name` up the responder chain with {"message": model} and any extra keys.
    void sendRouterEvent(const char* name, kit::RouterUserInfo extra = {});

private:
    MessageModelPtr model_;
    std::shared_ptr<kit::ImageView> backImageView_;
    std::shared_ptr<kit::View> progressView_;
};
