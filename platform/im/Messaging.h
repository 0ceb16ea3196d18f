#pragma once
// The client's messages: the conversations of the signed-in user, sending
// (attachments placed and thumbnailed, uploaded, then the message, on the send
// queue), receiving (stored, acknowledged, reported) and fetching attachments
// (on the download queue).
//
// Live objects: a message or conversation handed out is the one record of it
// while anyone holds it, so a state change made here (delivered, read,
// downloaded) is seen by every screen holding it. The maps hold them weakly,
// under the client's lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/im/Client.h"
#include "platform/im/WeakIndex.h"

namespace im::detail {

class ClientImpl;

class Messaging {
public:
    explicit Messaging(ClientImpl& d);

    // Conversations.
    std::vector<ConversationPtr> conversations();
    ConversationPtr conversation(const std::string& chatter, bool isGroup);
    // The one live object of a conversation, made when none is alive; the store is not touched.
    ConversationPtr liveConversation(const std::string& chatter, bool isGroup);
    // A new session starts with none (the client's lock held).
    void clearLiveConversationsLocked();
    bool removeConversation(const std::string& chatter, bool isGroup, bool deleteMessages);
    int unreadMessagesCount();

    // One conversation's messages (what Conversation asks).
    int unreadCount(const std::string& chatter, bool isGroup) const;
    std::vector<MessagePtr> loadMessages(const std::string& chatter, bool isGroup, int count, int64_t beforeMs);
    MessagePtr latestMessage(const std::string& chatter, bool isGroup);
    bool markAllRead(const std::string& chatter, bool isGroup);
    bool removeMessage(const std::string& chatter, bool isGroup, const std::string& id);
    bool removeAllMessages(const std::string& chatter, bool isGroup);
    bool updateMessage(const MessagePtr& message);

    // Sending (MessagingSend.cpp).
    MessagePtr sendMessage(const MessagePtr& message);
    MessagePtr resendMessage(const MessagePtr& message);

    // Receiving, on the link's reader thread: the messages of an event wait
    // (queueReceived) until the frames read with it are handled or another
    // kind of frame comes (flushReceived); then they are stored in one
    // transaction, acknowledged and reported.
    void queueReceived(uint64_t generation, const std::vector<nlohmann::json>& wire, bool offline);
    void flushReceived();
    // Set while received messages wait: the link's thread looks at it without taking the client.
    std::shared_ptr<std::atomic<bool>> receivedWaiting() const { return waiting_; }

    // Attachments.
    void fetchAttachment(const MessagePtr& message, Client::MessageCompletion completion, kit::DispatchQueue* queue);
    void fetchThumbnail(const MessagePtr& message, Client::MessageCompletion completion, kit::DispatchQueue* queue);
    void playAudio(const VoicePtr& voice, Client::Completion completion);

    // Whether the caller runs on the send or the download queue.
    bool onOwnQueue() const { return sendQueue_->isCurrent() || downloadQueue_->isCurrent(); }

private:
    MessagePtr canonical(const MessagePtr& m);
    OptError prepareAttachments(const MessagePtr& m);
    void deliver(const MessagePtr& m);
    // Uploads the attachments the server lacks, then sends; blocks (send queue).
    OptError sendOnce(Message& message);
    std::string upload(const std::string& path, const std::string& name, OptError& err);
    struct Inbound {
        uint64_t generation = 0;
        std::vector<nlohmann::json> wire;
        bool offline = false;
    };
    void storeReceived(const Inbound& batch);
    void reportReceived(const std::vector<MessagePtr>& fresh, bool offline);
    void autoDownload(const MessagePtr& m);
    OptError download(const MessagePtr& m, bool thumbnail);
    // The live message holding this voice file, if any.
    MessagePtr voiceOwner(const std::string& localPath);
    void fetch(const MessagePtr& m, bool thumbnail, Client::MessageCompletion completion, kit::DispatchQueue* queue);

    ClientImpl& d_;
    // Live messages by sender and id, under a lock of their own: the store's
    // lock may be held while they are looked up, never the reverse.
    std::mutex liveMu_;
    WeakIndex<std::pair<std::string, std::string>, Message> liveMessages_;
    // Received, not yet stored (reader thread; its own lock, never held while storing).
    std::mutex inboundMu_;
    std::vector<Inbound> inbound_;
    std::shared_ptr<std::atomic<bool>> waiting_ = std::make_shared<std::atomic<bool>>(false);
    WeakIndex<std::pair<std::string, bool>, Conversation> liveConversations_;
    // Work off the caller's thread: sending and downloading.
    std::shared_ptr<kit::DispatchQueue> sendQueue_;
    std::shared_ptr<kit::DispatchQueue> downloadQueue_;
};

}  // namespace im::detail
