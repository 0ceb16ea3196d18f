#pragma once
// A message record. The library hands out one shared record per message while
// anybody holds it and updates it in place (delivery state, read flag, paths),
// so reads from any thread take the records lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/im/MessageBody.h"
#include "platform/kit/runtime/Value.h"

namespace im {

enum class DeliveryState { Pending = 0, Delivering = 1, Delivered = 2, Failed = 3 };

// The one lock of every record's fields (messages, bodies, groups).
std::mutex& recordMutex();

class Message;
using MessagePtr = std::shared_ptr<Message>;

class Message {
public:
    // A new outgoing message to a user name or a group id.
    static MessagePtr create(const std::string& receiver, std::vector<BodyPtr> bodies);

    std::string messageId() const;
    std::string from() const;
    std::string to() const;
    // The other side of the conversation: the partner, or the group id.
    std::string conversationChatter() const;
    bool isGroup() const;
    void setIsGroup(bool group);
    std::string groupSenderName() const;
    int64_t timestamp() const;  // milliseconds since 1970 UTC
    bool isRead() const;
    DeliveryState deliveryState() const;
    bool requireEncryption() const;
    void setRequireEncryption(bool on);
    // Absent differs from empty.
    std::optional<kit::Dictionary> ext() const;
    void setExt(std::optional<kit::Dictionary> ext);
    std::vector<BodyPtr> bodies() const;
    BodyPtr firstBody() const;
    bool isOutgoing() const;

    // Library side.
    void setMessageId(const std::string& id);
    void setFrom(const std::string& v);
    void setTo(const std::string& v);
    void setConversationChatter(const std::string& v);
    void setGroupSenderName(const std::string& v);
    void setTimestamp(int64_t ms);
    void setIsRead(bool read);
    void setDeliveryState(DeliveryState s);
    void setOutgoing(bool outgoing);
    void setBodies(std::vector<BodyPtr> bodies);

    static std::string newMessageId();

private:
    std::string id_;
    std::string from_;
    std::string to_;
    std::string chatter_;
    std::string groupSender_;
    bool isGroup_ = false;
    bool isRead_ = true;
    bool outgoing_ = true;
    bool encrypt_ = false;
    int64_t timestamp_ = 0;
    DeliveryState state_ = DeliveryState::Pending;
    std::optional<kit::Dictionary> ext_;
    std::vector<BodyPtr> bodies_;
};

}  // namespace im
