#pragma once
// What the chat screen's voice and media parts ask of the screen that holds
// them: the few calls they make, so that they need not know the screen's class
// (and all it includes). The chat screen is the one host; main thread only.

#include <string>

#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/im/Message.h"

namespace kit {
class ViewController;
}

class ChatHost {
public:
    virtual ~ChatHost() = default;

    // The screen itself: hints and overlays go over it, pickers and pages are shown from it,
    // and an answer that must run after the person has left keeps it.
    virtual kit::ViewController& chatScreen() = 0;
    virtual const std::string& chatter() const = 0;
    virtual bool isChatGroup() const = 0;
    // A message just sent gets its rows.
    virtual void addChatDataToMessage(const im::MessagePtr& message) = 0;
    // The keyboard goes down before a picker or a page covers the screen.
    virtual void keyBoardHidden() = 0;
    // The row that shows `model` is drawn again; nothing while the view is not loaded.
    virtual void reloadMessageRow(const MessageModelPtr& model) = 0;
    // Every row is drawn again; nothing while the view is not loaded.
    virtual void reloadMessages() = 0;
};
