// Messaging: conversations, live records, receiving, attachments and playback.
#include "platform/im/Messaging.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/im/ClientImpl.h"
#include "platform/im/FileNames.h"
#include "platform/im/LocalStore.h"
#include "platform/im/MediaCodec.h"
#include "platform/im/WireEvent.h"
#include "platform/im/WireJson.h"
#include "platform/im/WireMessage.h"

namespace im::detail {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Keeps conversations and messages in the signed-in user's store and hands out one shared live
// object for each instead of fresh copies. Received wire messages wait in batches until a flush,
// which parses them, inserts them together, acknowledges them, tells the delegate and starts
// automatic downloads, in that order. Downloads run one after another on a serial queue, and
// playback uses the same queue when a voice file is not on disk yet. Store changes run inside
// storeQuietly, which gives back a failure text instead of throwing, so callers test its result to
// learn that a write failed.
Messaging::Messaging(ClientImpl& d)
    : d_(d), sendQueue_(kit::makeSerialQueue("im.send")), downloadQueue_(kit::makeSerialQueue("im.download")) {}

// ---- conversations --------------------------------------------------------------

std::vector<ConversationPtr> Messaging::conversations() {
    auto st = d_.store();
    std::vector<ConversationPtr> out;
    if (!st) return out;
    // Listed from the store, they are there: no write to ensure each one.
    for (const auto& [chatter, isGroup] : st->conversations()) out.push_back(liveConversation(chatter, isGroup));
    return out;
}

ConversationPtr Messaging::liveConversation(const std::string& chatter, bool isGroup) {
    std::lock_guard<std::mutex> l(d_.mu);
    // The key holds isGroup as well as the name, so a user and a group with the same name get
    // separate objects. The Conversation gets only a weak pointer to the client, so a screen
    // holding one does not keep the client alive.
    return liveConversations_.findOrMake({chatter, isGroup}, [&] {
        return std::make_shared<Conversation>(d_.owner.weak_from_this(), chatter, isGroup);
    });
}

// Takes no lock itself: the caller already holds d_.mu, a std::mutex that the same thread may not
// lock twice.
void Messaging::clearLiveConversationsLocked() { liveConversations_.clear(); }

ConversationPtr Messaging::conversation(const std::string& chatter, bool isGroup) {
    auto st = d_.store();
    bool created = false;
    // Without a store, or when the write fails, created stays false: the caller still gets a live
    // object, but no list change is announced.
    if (st) d_.storeQuietly([&] { created = st->ensureConversation(chatter, isGroup); });
    ConversationPtr c = liveConversation(chatter, isGroup);
    if (created) {
        // Read after the write, so the list already has the new conversation in it.
        auto list = conversations();
        d_.notify([list](ChatDelegate& d) { d.conversationListChanged(list); });
    }
    return c;
}

bool Messaging::removeConversation(const std::string& chatter, bool isGroup, bool deleteMessages) {
    auto st = d_.store();
    if (!st) return false;
    // Counted before the rows go, since afterwards nothing tells whether the unread total changed.
    // When the messages are kept, the count is skipped and no unread notice follows.
    bool hadUnread = deleteMessages && st->unreadCount(chatter, isGroup) > 0;
    bool removed = false;
    if (d_.storeQuietly([&] { removed = st->removeConversation(chatter, isGroup, deleteMessages); })) return false;
    auto list = conversations();
    d_.notify([list, hadUnread](ChatDelegate& d) {
        d.conversationListChanged(list);
        if (hadUnread) d.unreadCountChanged();
    });
    return removed;
}

int Messaging::unreadMessagesCount() {
    int sum = 0;
    for (const auto& c : conversations()) sum += c->unreadMessagesCount();
    return sum;
}

// ---- one conversation's messages ------------------------------------------------

int Messaging::unreadCount(const std::string& chatter, bool isGroup) const {
    auto st = d_.store();
    return st ? st->unreadCount(chatter, isGroup) : 0;
}

// Swaps a record just loaded or parsed for the live one with the same sender and id, if somebody
// holds it, and otherwise registers the given one. The sender is part of the key, so equal ids
// from two senders stay apart. Null passes through, which latestMessage needs for a conversation
// with no messages.
MessagePtr Messaging::canonical(const MessagePtr& m) {
    if (!m) return m;
    std::pair<std::string, std::string> key{m->from(), m->messageId()};
    std::lock_guard<std::mutex> l(liveMu_);
    return liveMessages_.intern(key, m);
}

std::vector<MessagePtr> Messaging::loadMessages(const std::string& chatter, bool isGroup, int count, int64_t beforeMs) {
    auto st = d_.store();
    std::vector<MessagePtr> out;
    if (!st) return out;
    for (auto& m : st->loadMessages(chatter, isGroup, count, beforeMs)) out.push_back(canonical(m));
    return out;
}

MessagePtr Messaging::latestMessage(const std::string& chatter, bool isGroup) {
    auto st = d_.store();
    return st ? canonical(st->latestMessage(chatter, isGroup)) : nullptr;
}

bool Messaging::markAllRead(const std::string& chatter, bool isGroup) {
    auto st = d_.store();
    if (!st) return false;
    int changed = 0;
    // The live records are marked with their rows, under the store's lock: a
    // save of one of them (its download done, its ext set) cannot then write
    // the unread state back.
    auto markLive = [this](const std::string& sender, const std::string& id) {
        std::lock_guard<std::mutex> l(liveMu_);
        // A row whose message nobody holds has no live record to mark; the change in the store is
        // enough for it.
        if (auto m = liveMessages_.find({sender, id})) m->setIsRead(true);
    };
    if (d_.storeQuietly([&] { changed = st->markAllRead(chatter, isGroup, markLive); })) return false;
    // Nothing was unread: this counts as success, but the delegate is not told of a change that
    // did not happen.
    if (changed == 0) return true;
    d_.notify([](ChatDelegate& d) { d.unreadCountChanged(); });
    return true;
}

bool Messaging::removeMessage(const std::string& chatter, bool isGroup, const std::string& id) {
    auto st = d_.store();
    bool removed = false;
    if (st) d_.storeQuietly([&] { removed = st->removeMessage(chatter, isGroup, id); });
    // False covers three cases alike: no store, a failed write and no such message.
    return removed;
}

bool Messaging::removeAllMessages(const std::string& chatter, bool isGroup) {
    auto st = d_.store();
    if (!st) return false;
    // Has to be read before the rows are deleted; afterwards it would be zero.
    bool hadUnread = st->unreadCount(chatter, isGroup) > 0;
    if (d_.storeQuietly([&] { st->removeAllMessages(chatter, isGroup); })) return false;
    if (hadUnread) d_.notify([](ChatDelegate& d) { d.unreadCountChanged(); });
    return true;
}

bool Messaging::updateMessage(const MessagePtr& message) {
    auto st = d_.store();
    // saveMessage also stores new messages (sending relies on that), so the lookup comes first:
    // without it, updating a message that was removed would bring it back.
    if (!st || !message || !st->message(message->from(), message->messageId())) return false;
    return !d_.storeQuietly([&] { st->saveMessage(*message); });
}

// ---- receiving ------------------------------------------------------------------

void Messaging::queueReceived(uint64_t generation, const std::vector<json>& wire, bool offline) {
    std::lock_guard<std::mutex> l(inboundMu_);
    // Consecutive live messages of one session go together; an offline batch stays one report.
    if (!offline && !inbound_.empty() && !inbound_.back().offline && inbound_.back().generation == generation) {
        // For example, live [a], live [b], offline [c], live [d] of one session become three
        // batches: [a, b], [c], [d]. Only the last batch is ever extended, so arrival order is
        // kept.
        auto& w = inbound_.back().wire;
        w.insert(w.end(), wire.begin(), wire.end());
        return;
    }
    inbound_.push_back(Inbound{generation, wire, offline});
    *waiting_ = true;
}

void Messaging::flushReceived() {
    std::vector<Inbound> batches;
    {
        std::lock_guard<std::mutex> l(inboundMu_);
        // The swap empties the queue in one step, so storing runs without inboundMu_. The flag is
        // cleared under the same lock that sets it, so a message queued just after the swap raises
        // it again and is not overlooked.
        batches.swap(inbound_);
        *waiting_ = false;
    }
    for (const auto& b : batches) storeReceived(b);
}

void Messaging::storeReceived(const Inbound& batch) {
    // Only into the store of the session the messages came to, acknowledged on its link.
    auto [me, st] = d_.session.signedInUser();
    // A batch of an earlier session is dropped without an acknowledgement, so the server still has
    // its messages to offer.
    if (!st || !d_.session.isCurrent(batch.generation)) return;
    // The server keeps each message until it hears that it is stored here. A
    // message that can never be stored (malformed, not one this library
    // reads, or sent by the user's own account) is acknowledged and logged:
    // offered again it would fail again, for ever, and the link with it. One
    // that is here already (delivered again after a lost acknowledgement) is
    // acknowledged and reported no more.
    std::vector<MessagePtr> parsed;
    // Two lists, because a failed insert must withdraw the acknowledgements of the parsed messages
    // but not those of the refused ones.
    json held = json::array(), refused = json::array();
    for (const auto& w : batch.wire) {
        // -1 stands for a missing or unusable number. Such a message can still be stored and
        // reported, but there is nothing to acknowledge it by.
        const int64_t seq = wire::integer(w, "seq", -1, 0, INT64_MAX);
        MessagePtr m;
        const std::string which = seq >= 0 ? " (" + std::to_string(seq) + ")" : "";
        if (auto bad = checkMessage(w)) {
            d_.log("a received message" + which + " cannot be read: " + *bad);
        } else {
            // Caught for each message, so one that throws while being parsed does not take the
            // rest of the batch with it.
            try {
                std::string refusal;
                m = messageFromWire(w, me, st->userDir() / "files", &refusal);
                if (!m) d_.log("a received message" + which + " is not stored: " + refusal);
            } catch (const std::exception& e) {
                d_.log("a received message" + which + " cannot be read: " + e.what());
            }
        }
        if (!m) {
            if (seq >= 0) refused.push_back(seq);
            continue;
        }
        parsed.push_back(m);
        // held can be shorter than parsed when a number is missing, so the two must not be indexed
        // together; isNew below goes with parsed.
        if (seq >= 0) held.push_back(seq);
    }
    std::vector<MessagePtr> fresh;
    if (!parsed.empty()) {
        std::vector<bool> isNew;
        // The whole batch goes in with one call, which answers with one flag per message. st is a
        // structured binding, hence the named copy in the capture.
        if (auto failed = d_.storeQuietly([&, store = st] { isNew = store->insertReceived(parsed); })) {
            // Not acknowledged: the server offers them again at the next sign-in.
            d_.log("received messages were not stored: " + *failed);
            held = json::array();
        } else {
            for (size_t i = 0; i < parsed.size(); ++i)
                if (isNew[i]) fresh.push_back(canonical(parsed[i]));
        }
    }
    if (!refused.empty()) d_.log("acknowledged " + std::to_string(refused.size()) + " received message(s) that cannot be stored");
    for (const auto& seq : refused) held.push_back(seq);
    // In requests of at most what the server takes (a megabyte's read may hold more).
    constexpr size_t kAckLimit = 10000;
    // With 25000 numbers this sends three requests, of 10000, 10000 and 5000; with none it sends
    // nothing.
    for (size_t at = 0; at < held.size(); at += kAckLimit) {
        json part(held.begin() + ptrdiff_t(at), held.begin() + ptrdiff_t(std::min(held.size(), at + kAckLimit)));
        // The answer is ignored: if the acknowledgement is lost, the messages come again, isNew is
        // false for them, and they are only acknowledged once more.
        d_.session.request(Op::MessageAck, {{"seqs", std::move(part)}}, [](const json&, const std::string&, OptError) {});
    }
    if (!fresh.empty()) reportReceived(fresh, batch.offline);
}

void Messaging::reportReceived(const std::vector<MessagePtr>& fresh, bool offline) {
    if (offline) {
        d_.notify([fresh](ChatDelegate& d) {
            d.offlineMessagesWillArrive();
            d.offlineMessagesReceived(fresh);
        });
    } else {
        d_.notify([fresh](ChatDelegate& d) {
            for (const auto& m : fresh) d.messageReceived(m);
        });
    }
    d_.notifyChanged(true);
    // Started after the message notices are handed over, so the delegate is told of a message
    // before anything about its attachments.
    for (const auto& m : fresh) autoDownload(m);
}

// ---- attachments ----------------------------------------------------------------

OptError Messaging::download(const MessagePtr& m, bool thumbnail) {
    auto st = d_.store();
    if (!st) return notSignedIn();
    fs::path files = st->userDir() / "files";
    // A message of another session (the user changed meanwhile) is left alone.
    for (const auto& b : m->bodies())
        if (auto f = std::dynamic_pointer_cast<FileBody>(b); f && !f->localPath().empty() && !isUnder(f->localPath(), files))
            return Error{kErrorFile, "附件不属于当前用户"};
    // Holds the latest failure. A body that fails does not stop the ones after it, so one call
    // fetches as much as it can.
    OptError err;
    for (const auto& b : m->bodies()) {
        auto f = std::dynamic_pointer_cast<FileBody>(b);
        if (!f) continue;
        auto v = std::dynamic_pointer_cast<VisualBody>(b);
        // A thumbnail request passes over voices and other files that have no thumbnail.
        if (thumbnail && !v) continue;
        std::string key = thumbnail ? v->thumbnailRemotePath() : f->remotePath();
        std::string path = thumbnail ? v->thumbnailLocalPath() : f->localPath();
        auto setState = [&](DownloadState s) {
            if (thumbnail) v->setThumbnailDownloadState(s);
            else f->setAttachmentDownloadState(s);
        };
        std::error_code ec;
        DownloadState now = thumbnail ? v->thumbnailDownloadState() : f->attachmentDownloadState();
        // The recorded state alone is not enough: if the file has since gone from disk, it is
        // fetched again.
        if (now == DownloadState::Succeeded && fs::exists(path, ec)) continue;
        // Only keys the server gave and paths the library made are used.
        if (key.empty() || !isUnder(path, files)) {
            // There is nothing to fetch here, so the state follows the disk: a file that exists
            // counts as downloaded even without a key.
            bool there = fs::exists(path, ec);
            setState(there ? DownloadState::Succeeded : DownloadState::Failed);
            if (!there) err = Error{kErrorFile, "附件不存在"};
            continue;
        }
        setState(DownloadState::Downloading);
        std::string data;
        auto [body, e] = d_.session.call(Op::FileGet, {{"key", key}}, {}, &data);
        // Written only after a successful call, so e holds either the transfer's error or the
        // write's, and both end in Failed.
        if (!e && !MediaCodec::writeFile(path, data)) e = Error{kErrorFile, "附件无法保存"};
        setState(e ? DownloadState::Failed : DownloadState::Succeeded);
        if (e) err = e;
    }
    // Saved once for all bodies, failures included, so the states outlast the live record. A
    // download error takes precedence over a failed save in what is returned.
    if (auto failed = d_.storeQuietly([&] { st->saveMessage(*m); }); failed && !err) err = Error{kErrorFile, "附件状态无法保存：" + *failed};
    return err;
}

void Messaging::autoDownload(const MessagePtr& m) {
    bool thumbs = false, voice = false;
    for (const auto& b : m->bodies()) {
        if (b->type() == BodyType::Image || b->type() == BodyType::Video) thumbs = true;
        if (b->type() == BodyType::Voice) voice = true;
    }
    // Full images and videos are not fetched here; they wait for fetchAttachment. When a message
    // has both a picture and a voice, the thumbnail fetch is the one that runs.
    if (!thumbs && !voice) return;
    auto weak = d_.weak(*this);
    // The job holds the message strongly but the client weakly, so work still queued does not keep
    // a closed client alive.
    downloadQueue_->async([weak, m, thumbs] {
        auto s = weak.lock();
        if (!s) return;
        OptError err = thumbs ? s->download(m, true) : s->download(m, false);
        s->d_.notify([m, err](ChatDelegate& d) {
            d.attachmentProgress(m, 1.0);
            d.attachmentStateChanged(m, err);
        });
    });
}

// A thumbnail's fetch reports its new state; an attachment's its progress too.
void Messaging::fetch(const MessagePtr& m, bool thumbnail, Client::MessageCompletion completion,
                      kit::DispatchQueue* queue) {
    auto weak = d_.weak(*this);
    // mutable lets the completion be moved out of the capture below; in a const lambda it would be
    // copied.
    downloadQueue_->async([weak, m, thumbnail, completion, queue]() mutable {
        auto s = weak.lock();
        OptError err = !s ? OptError(notSignedIn())
                          : !m ? OptError(Error{kErrorInvalidArgument, "没有消息"}) : s->download(m, thumbnail);
        // The delegate hears only when client and message both exist, while the completion is
        // answered in every case, with a null message on error.
        if (s && m)
            s->d_.notify([m, err, thumbnail](ChatDelegate& d) {
                if (!thumbnail) d.attachmentProgress(m, 1.0);
                d.attachmentStateChanged(m, err);
            });
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), m, err] { completion(err ? nullptr : m, err); });
    });
}

void Messaging::fetchAttachment(const MessagePtr& m, Client::MessageCompletion completion, kit::DispatchQueue* queue) {
    fetch(m, false, std::move(completion), queue);
}

void Messaging::fetchThumbnail(const MessagePtr& m, Client::MessageCompletion completion, kit::DispatchQueue* queue) {
    fetch(m, true, std::move(completion), queue);
}

// ---- playback -------------------------------------------------------------------

MessagePtr Messaging::voiceOwner(const std::string& localPath) {
    MessagePtr owner;
    // Held for the whole walk. Only live records are searched, so a voice whose message nobody
    // holds has no owner here and is passed straight to the player.
    std::lock_guard<std::mutex> l(liveMu_);
    liveMessages_.forEach([&](const auto&, const MessagePtr& m) {
        for (const auto& b : m->bodies())
            if (auto v = std::dynamic_pointer_cast<VoiceBody>(b); v && v->localPath() == localPath) owner = m;
    });
    return owner;
}

void Messaging::playAudio(const VoicePtr& voice, Client::Completion completion) {
    std::error_code ec;
    // The error_code form of exists reports trouble through ec instead of throwing. A null voice
    // or an empty path skips the fetch and goes to the player as it is.
    if (voice && !voice->localPath.empty() && !fs::exists(voice->localPath, ec)) {
        // A received voice not downloaded yet: fetch it first, then play.
        if (MessagePtr owner = voiceOwner(voice->localPath)) {
            auto weak = d_.weak(*this);
            downloadQueue_->async([weak, owner, voice, completion] {
                auto s = weak.lock();
                OptError err = s ? s->download(owner, false) : OptError(Error{kErrorPlayFailed, "语音下载失败"});
                // Playback is started through answer rather than on the download queue, which is
                // then free for the next job. The client can go away between the two steps, so the
                // weak pointer is locked again.
                ClientImpl::answer(nullptr, [weak, voice, completion, err] {
                    auto s2 = weak.lock();
                    if (err || !s2) {
                        if (completion) completion(err ? err : OptError(Error{kErrorPlayFailed, "语音下载失败"}));
                        return;
                    }
                    s2->d_.audio.play(voice, completion);
                });
            });
            return;
        }
    }
    d_.audio.play(voice, std::move(completion));
}

}  // namespace im::detail
