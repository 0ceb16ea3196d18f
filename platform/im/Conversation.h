#pragma once
// A conversation with one user or one group, backed by the signed-in user's
// local store. Any thread may call it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/im/Message.h"

namespace im {

class Client;

class Conversation {
public:
    Conversation(std::weak_ptr<Client> client, std::string chatter, bool isGroup)
        : client_(std::move(client)), chatter_(std::move(chatter)), isGroup_(isGroup) {}

    const std::string& chatter() const { return chatter_; }
    bool isGroup() const { return isGroup_; }
    int unreadMessagesCount() const;
    MessagePtr latestMessage() const;
    // Up to `count` of the newest messages older than beforeMs, oldest first.
    std::vector<MessagePtr> loadMessages(int count, int64_t beforeMs) const;
    bool markAllMessagesAsRead();
    bool removeMessage(const std::string& messageId);
    bool removeAllMessages();

private:
    std::weak_ptr<Client> client_;
    std::string chatter_;
    bool isGroup_;
};
using ConversationPtr = std::shared_ptr<Conversation>;

}  // namespace im
