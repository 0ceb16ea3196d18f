/*
 * Each call locks the weak client pointer and hands chatter_ and isGroup_ to the client's
 * messaging part, which does the work. The locked pointer keeps the client alive until the call
 * returns. Once the client is gone, reads give 0, null or an empty list, and changes give false.
 */
#include "platform/im/Conversation.h"

#include "platform/im/ClientImpl.h"

namespace im {

int Conversation::unreadMessagesCount() const {
    auto c = client_.lock();
    return c ? c->d_->messaging.unreadCount(chatter_, isGroup_) : 0;
}

MessagePtr Conversation::latestMessage() const {
    auto c = client_.lock();
    return c ? c->d_->messaging.latestMessage(chatter_, isGroup_) : nullptr;
}

std::vector<MessagePtr> Conversation::loadMessages(int count, int64_t beforeMs) const {
    auto c = client_.lock();
    return c ? c->d_->messaging.loadMessages(chatter_, isGroup_, count, beforeMs) : std::vector<MessagePtr>{};
}

bool Conversation::markAllMessagesAsRead() {
    auto c = client_.lock();
    return c && c->d_->messaging.markAllRead(chatter_, isGroup_);
}

bool Conversation::removeMessage(const std::string& messageId) {
    auto c = client_.lock();
    return c && c->d_->messaging.removeMessage(chatter_, isGroup_, messageId);
}

bool Conversation::removeAllMessages() {
    auto c = client_.lock();
    return c && c->d_->messaging.removeAllMessages(chatter_, isGroup_);
}

}  // namespace im
