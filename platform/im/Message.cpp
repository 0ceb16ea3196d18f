/*
 * Implements the message record, whose accessors all take one lock shared by every record in the
 * process. Getters return copies, so a result stays valid after the lock is released while the
 * record moves on. Each call locks separately, so two getters in a row may straddle another
 * thread's update. create builds an outgoing message before anyone else can see it; later changes
 * go through the setters, which each change one field and leave related ones to the caller.
 */
#include "platform/im/Message.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "platform/kit/text/Hex.h"

namespace im {

namespace {
using Lock = std::lock_guard<std::mutex>;
}

// The local static is built on first use, so records work even during static initialisation. The
// mutex is not recursive: calling an accessor while holding it deadlocks.
std::mutex& recordMutex() {
    static std::mutex mu;
    return mu;
}

std::string Message::newMessageId() {
    // 128 bits from the system's random source: an id tells nothing of the
    // ones before it, so no one can take the id of a message yet to be sent.
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it has. Any other error throws, because a partly filled id would be
    // predictable.
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += size_t(n);
        else if (n < 0 && errno != EINTR) throw std::runtime_error("no random source for message ids");
    }
    return kit::hexEncode(bytes);
}

// Fields are set without the lock because no other thread holds the record yet. The sender stays
// empty, the timestamp 0 and isGroup false, so a message to a group still needs setIsGroup(true).
MessagePtr Message::create(const std::string& receiver, std::vector<BodyPtr> bodies) {
    auto m = std::make_shared<Message>();
    m->id_ = newMessageId();
    m->to_ = receiver;
    m->chatter_ = receiver;
    std::erase(bodies, nullptr);  // a missing body is no body: the store and the wire never see a hole
    m->bodies_ = std::move(bodies);
    return m;
}

std::string Message::messageId() const { Lock l(recordMutex()); return id_; }
std::string Message::from() const { Lock l(recordMutex()); return from_; }
std::string Message::to() const { Lock l(recordMutex()); return to_; }
std::string Message::conversationChatter() const { Lock l(recordMutex()); return chatter_; }
bool Message::isGroup() const { Lock l(recordMutex()); return isGroup_; }
void Message::setIsGroup(bool group) { Lock l(recordMutex()); isGroup_ = group; }
std::string Message::groupSenderName() const { Lock l(recordMutex()); return groupSender_; }
int64_t Message::timestamp() const { Lock l(recordMutex()); return timestamp_; }
bool Message::isRead() const { Lock l(recordMutex()); return isRead_; }
DeliveryState Message::deliveryState() const { Lock l(recordMutex()); return state_; }
bool Message::requireEncryption() const { Lock l(recordMutex()); return encrypt_; }
void Message::setRequireEncryption(bool on) { Lock l(recordMutex()); encrypt_ = on; }
std::optional<kit::Dictionary> Message::ext() const { Lock l(recordMutex()); return ext_; }
void Message::setExt(std::optional<kit::Dictionary> ext) { Lock l(recordMutex()); ext_ = std::move(ext); }
// Copies the list but not the bodies: callers share the body objects and see later changes to
// them.
std::vector<BodyPtr> Message::bodies() const { Lock l(recordMutex()); return bodies_; }
// Null means there are no bodies, since create and setBodies both remove null entries.
BodyPtr Message::firstBody() const {
    Lock l(recordMutex());
    return bodies_.empty() ? nullptr : bodies_.front();
}
bool Message::isOutgoing() const { Lock l(recordMutex()); return outgoing_; }
void Message::setMessageId(const std::string& id) { Lock l(recordMutex()); id_ = id; }
void Message::setFrom(const std::string& v) { Lock l(recordMutex()); from_ = v; }
// Does not move the conversation along: create sets both to the receiver, but here
// setConversationChatter is a separate call.
void Message::setTo(const std::string& v) { Lock l(recordMutex()); to_ = v; }
void Message::setConversationChatter(const std::string& v) { Lock l(recordMutex()); chatter_ = v; }
void Message::setGroupSenderName(const std::string& v) { Lock l(recordMutex()); groupSender_ = v; }
void Message::setTimestamp(int64_t ms) { Lock l(recordMutex()); timestamp_ = ms; }
void Message::setIsRead(bool read) { Lock l(recordMutex()); isRead_ = read; }
void Message::setDeliveryState(DeliveryState s) { Lock l(recordMutex()); state_ = s; }
void Message::setOutgoing(bool outgoing) { Lock l(recordMutex()); outgoing_ = outgoing; }
void Message::setBodies(std::vector<BodyPtr> bodies) {
    std::erase(bodies, nullptr);
    // Taken after the clean-up, which touches only this call's own copy. Replaced bodies may be
    // destroyed under the lock, so a body's destructor must not take it.
    Lock l(recordMutex());
    bodies_ = std::move(bodies);
}

}  // namespace im
