// Client: conversations, sending and receiving messages, attachments, playback.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/im/Client.h"
#include "platform/im/Connection.h"
#include "platform/im/LocalStore.h"
#include "platform/im/MediaCodec.h"
#include "platform/im/ValueJson.h"
#include "platform/im/WireJson.h"
#include "platform/im/WireMessage.h"

namespace im {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {
// 64 << 20 is 67,108,864 bytes. It is passed to readFile as the limit both when an attachment is
// copied into the user's folder and when it is uploaded.
constexpr size_t kMaxUpload = 64u << 20;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Pieces of file names made from ids and names that came from other users.
std::string safePart(const std::string& s, size_t max = 48) {
    // Replaces rather than drops what it does not accept, so "a/b.c" becomes "a_b_c" and no dot or
    // separator reaches the path. It works on bytes: a three-byte UTF-8 character turns into three
    // underscores, and max counts bytes as well.
    std::string out;
    // Taken as unsigned char because isalnum has undefined behaviour for negative values, which
    // plain char can give for non-ASCII bytes.
    for (unsigned char c : s) {
        if (out.size() >= max) break;
        out.push_back(std::isalnum(c) || c == '-' || c == '_' ? char(c) : '_');
    }
    return out.empty() ? "_" : out;
}

std::string extensionOf(const std::string& name, const std::string& fallback) {
    auto dot = name.rfind('.');
    // Accepts one to five characters after the last dot. "photo.JPEG" has 10 - 5 = 5 and yields
    // "jpeg"; "a.backup" has 8 - 1 = 7 and yields the fallback, as does a name ending in a dot.
    // When a whole path is passed, a dot in a folder name does no harm, since the separator after
    // it fails the isalnum test.
    if (dot == std::string::npos || dot + 1 >= name.size() || name.size() - dot > 6) return fallback;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return fallback;
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

// The server keeps display names as given but refuses names with separators.
std::string wireName(const std::string& name, const std::string& fallback) {
    // A name that breaks a rule is replaced as a whole, not repaired: "a/b.jpg" is sent as the
    // fallback. Bytes from 0x80 up pass the loop below, so names in UTF-8 are kept.
    if (name.empty() || name.size() > 128 || name[0] == '.' || name.find("..") != std::string::npos) return fallback;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return fallback;
    return name;
}

bool under(const fs::path& file, const fs::path& dir) {
    // Compares the paths as text, so the file need not exist yet. With dir "/u/files",
    // "/u/files/../x" normalizes to "/u/x", its relative path starts with ".." and the result is
    // false. An empty relative path means the two cannot be related, such as an absolute one and a
    // relative one.
    auto rel = file.lexically_normal().lexically_relative(dir.lexically_normal());
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

// ---- conversations --------------------------------------------------------------

std::vector<ConversationPtr> Client::conversations() const {
    auto st = store();
    std::vector<ConversationPtr> out;
    if (!st) return out;
    // The const overload of shared_from_this gives a pointer to const, while liveConversation may
    // fill the table of live objects.
    auto self = std::const_pointer_cast<Client>(shared_from_this());
    // Listed from the store, they are there: no write to ensure each one.
    for (const auto& [chatter, isGroup] : st->conversations()) out.push_back(self->liveConversation(chatter, isGroup));
    return out;
}

ConversationPtr Client::liveConversation(const std::string& chatter, bool isGroup) {
    std::lock_guard<std::mutex> l(mu_);
    // One live object per chatter and kind, so all who hold a conversation share it. The table
    // holds it weakly; a slot just made by operator[] and one whose object has died both lock to
    // null and take the same branch.
    auto& slot = liveConversations_[{chatter, isGroup}];
    ConversationPtr c = slot.lock();
    if (!c) {
        c = std::make_shared<Conversation>(weak_from_this(), chatter, isGroup);
        slot = c;
    }
    return c;
}

ConversationPtr Client::conversation(const std::string& chatter, bool isGroup) {
    auto st = store();
    bool created = false;
    // If the write throws, created stays false: the caller still gets a conversation object, but
    // no list change is announced. The same holds when nobody is signed in and there is no store.
    if (st) storeQuietly([&] { created = st->ensureConversation(chatter, isGroup); });
    ConversationPtr c = liveConversation(chatter, isGroup);
    if (created) {
        auto list = conversations();
        notify([list](ChatDelegate& d) { d.conversationListChanged(list); });
    }
    return c;
}

bool Client::removeConversation(const std::string& chatter, bool deleteMessages) {
    auto st = store();
    if (!st) return false;
    // Counted before the removal, which takes the unread messages with it. Both kinds are added up
    // because the removal is given only the chatter, not whether it is a group.
    bool hadUnread = deleteMessages && (st->unreadCount(chatter, false) + st->unreadCount(chatter, true)) > 0;
    bool removed = false;
    if (storeQuietly([&] { removed = st->removeConversation(chatter, deleteMessages); })) return false;
    auto list = conversations();
    notify([list, hadUnread](ChatDelegate& d) {
        d.conversationListChanged(list);
        if (hadUnread) d.unreadCountChanged();
    });
    return removed;
}

int Client::unreadMessagesCount() const {
    int sum = 0;
    for (const auto& c : conversations()) sum += c->unreadMessagesCount();
    return sum;
}

int Client::unreadCount(const std::string& chatter, bool isGroup) const {
    auto st = store();
    return st ? st->unreadCount(chatter, isGroup) : 0;
}

// Maps a message to the one live object for its id, so a state set through one holder is seen by
// the others. If such an object exists, the one passed in is ignored and callers must go on with
// the returned one.
MessagePtr Client::canonical(const MessagePtr& m) {
    if (!m) return m;
    std::string id = m->messageId();
    std::lock_guard<std::mutex> l(mu_);
    // Dead entries are swept only when the table has grown past 2048, which spares most calls the
    // walk. Live entries stay, so this is a threshold for sweeping and not a cap on the size.
    if (liveMessages_.size() > 2048)
        std::erase_if(liveMessages_, [](const auto& kv) { return kv.second.expired(); });
    auto& slot = liveMessages_[id];
    if (auto live = slot.lock()) return live;
    slot = m;
    return m;
}

std::vector<MessagePtr> Client::loadMessages(const std::string& chatter, bool isGroup, int count, int64_t beforeMs) {
    auto st = store();
    std::vector<MessagePtr> out;
    if (!st) return out;
    // A message still held elsewhere is returned as that live object rather than as the copy just
    // read, so changes not yet written to the store are not hidden.
    for (auto& m : st->loadMessages(chatter, isGroup, count, beforeMs)) out.push_back(canonical(m));
    return out;
}

MessagePtr Client::latestMessage(const std::string& chatter, bool isGroup) {
    auto st = store();
    return st ? canonical(st->latestMessage(chatter, isGroup)) : nullptr;
}

bool Client::markAllRead(const std::string& chatter, bool isGroup) {
    auto st = store();
    if (!st) return false;
    int changed = 0;
    // The store can succeed with nothing to mark; that counts as success below, but raises no
    // event.
    if (storeQuietly([&] { changed = st->markAllRead(chatter, isGroup); })) return false;
    if (changed == 0) return true;
    {
        std::lock_guard<std::mutex> l(mu_);
        // The write above changed only the stored records. Messages already handed out carry their
        // own flag and have to be brought in line here.
        for (auto& [id, w] : liveMessages_)
            if (auto m = w.lock(); m && m->conversationChatter() == chatter && m->isGroup() == isGroup) m->setIsRead(true);
    }
    notify([](ChatDelegate& d) { d.unreadCountChanged(); });
    return true;
}

bool Client::removeMessage(const std::string& chatter, bool isGroup, const std::string& id) {
    auto st = store();
    bool removed = false;
    if (st) storeQuietly([&] { removed = st->removeMessage(chatter, isGroup, id); });
    return removed;
}

bool Client::removeAllMessages(const std::string& chatter, bool isGroup) {
    auto st = store();
    if (!st) return false;
    // Has to be read before the removal, after which there is nothing left to count.
    bool hadUnread = st->unreadCount(chatter, isGroup) > 0;
    if (storeQuietly([&] { st->removeAllMessages(chatter, isGroup); })) return false;
    if (hadUnread) notify([](ChatDelegate& d) { d.unreadCountChanged(); });
    return true;
}

bool Client::updateMessage(const MessagePtr& message) {
    auto st = store();
    // saveMessage also inserts, as sendMessage relies on, so without this lookup an update to a
    // message removed meanwhile would put it back.
    if (!st || !message || !st->message(message->messageId())) return false;
    return !storeQuietly([&] { st->saveMessage(*message); });
}

// ---- sending --------------------------------------------------------------------

OptError Client::prepareAttachments(const MessagePtr& m) {
    // Copies what the bodies refer to into the user's files folder, under names made from the
    // message id and the body's index, and fills in sizes, durations and thumbnails. It stops at
    // the first error; bodies handled before it keep their changes.
    auto st = store();
    if (!st) return Error{kErrorNotSignedIn, "未登录"};
    auto bodies = m->bodies();
    if (bodies.empty()) return Error{kErrorInvalidArgument, "消息内容为空"};
    fs::path files = st->userDir() / "files";
    std::string base = safePart(m->messageId());
    auto place = [&](const std::string& source, const std::string& name) -> std::optional<std::string> {
        fs::path dest = files / name;
        // A file already in its place is left alone instead of being read and written over itself.
        if (fs::path(source) == dest) return dest.string();
        auto data = MediaCodec::readFile(source, kMaxUpload);
        if (!data || !MediaCodec::writeFile(dest.string(), *data)) return std::nullopt;
        return dest.string();
    };
    // Writes a scaled JPEG next to the attachment and points the body at it. The size stored is
    // that of the scaled picture, not of the original.
    auto thumbnail = [&](VisualBody& b, const Picture& picture, size_t i) -> bool {
        Picture small = MediaCodec::scaleToFit(picture, MediaCodec::kThumbnailEdge);
        auto jpeg = MediaCodec::encodeJpeg(small, 70);
        std::string path = (files / (base + "-" + std::to_string(i) + "-thumb.jpg")).string();
        if (!jpeg || !MediaCodec::writeFile(path, *jpeg)) return false;
        b.setThumbnailLocalPath(path);
        b.setThumbnailSize(Size{double(small.width), double(small.height)});
        b.setThumbnailDownloadState(DownloadState::Succeeded);
        // An empty remote path is what makes sendOnce upload the new thumbnail.
        b.setThumbnailRemotePath({});
        return true;
    };
    for (size_t i = 0; i < bodies.size(); ++i) {
        const auto& body = bodies[i];
        std::string stem = base + "-" + std::to_string(i);
        if (auto img = std::dynamic_pointer_cast<ImageBody>(body)) {
            if (img->displayName().empty()) img->setDisplayName("image.jpg");
            // Three sources are possible. A picture held in memory is encoded to a file. A body
            // with a remote path whose file was not downloaded is left as it is, so its key is
            // sent again without an upload. Otherwise the file at localPath is used.
            std::optional<Picture> picture = img->takePicture();
            if (picture) {
                // Quality runs from 0 to 1 and the encoder is given a percentage: 0.85 becomes 85,
                // and 1.7 is clamped to 100.
                auto jpeg = MediaCodec::encodeJpeg(*picture, int(std::lround(std::clamp(img->quality(), 0.0, 1.0) * 100)));
                std::string path = (files / (stem + "-image.jpg")).string();
                if (!jpeg || !MediaCodec::writeFile(path, *jpeg)) return Error{kErrorFile, "图片无法保存"};
                img->setLocalPath(path);
            } else if (!img->remotePath().empty() && img->attachmentDownloadState() != DownloadState::Succeeded) {
                continue;  // forwarded record: the server has the file
            } else {
                // Decoded to prove that it is an image and to get its size and thumbnail; the file
                // itself is copied byte for byte, not encoded again.
                picture = MediaCodec::decodeImage(img->localPath());
                if (!picture) return Error{kErrorFile, "图片无效"};
                auto placed = place(img->localPath(), stem + "-image." + extensionOf(img->localPath(), "jpg"));
                if (!placed) return Error{kErrorFile, "图片无法保存"};
                img->setLocalPath(*placed);
            }
            img->setSize(Size{double(picture->width), double(picture->height)});
            img->setAttachmentDownloadState(DownloadState::Succeeded);
            // The local file now counts, so an earlier key is dropped and sendOnce uploads the
            // file anew.
            img->setRemotePath({});
            if (!thumbnail(*img, *picture, i)) return Error{kErrorFile, "缩略图无法生成"};
        } else if (auto video = std::dynamic_pointer_cast<VideoBody>(body)) {
            if (video->displayName().empty()) video->setDisplayName("video.mp4");
            // This both checks the file and supplies the first frame, from which the size and the
            // thumbnail are taken.
            auto info = MediaCodec::videoInfo(video->localPath());
            if (!info) return Error{kErrorFile, "视频无效"};
            auto placed = place(video->localPath(), stem + "-video." + extensionOf(video->localPath(), "mp4"));
            if (!placed) return Error{kErrorFile, "视频无法保存"};
            video->setLocalPath(*placed);
            video->setSize(Size{double(info->firstFrame.width), double(info->firstFrame.height)});
            video->setDuration(int(std::lround(info->duration)));
            video->setAttachmentDownloadState(DownloadState::Succeeded);
            video->setRemotePath({});
            if (!thumbnail(*video, info->firstFrame, i)) return Error{kErrorFile, "缩略图无法生成"};
        } else if (auto voice = std::dynamic_pointer_cast<VoiceBody>(body)) {
            if (voice->displayName().empty()) voice->setDisplayName("audio.wav");
            auto wav = MediaCodec::readWav(voice->localPath());
            if (!wav) return Error{kErrorFile, "语音文件无效"};
            std::string placedPath = voice->localPath();
            // A voice file already in the user's folder is used where it lies; one from elsewhere
            // is copied in, since download later refuses attachments outside that folder.
            if (!under(placedPath, files)) {
                auto placed = place(voice->localPath(), stem + "-voice.wav");
                if (!placed) return Error{kErrorFile, "语音文件无法保存"};
                placedPath = *placed;
            }
            voice->setLocalPath(placedPath);
            // A duration set by the caller is kept. A measured one is rounded but is at least 1,
            // so a recording of 0.3 does not show as 0.
            if (voice->duration() <= 0) voice->setDuration(std::max(1, int(std::lround(wav->duration()))));
            voice->setAttachmentDownloadState(DownloadState::Succeeded);
            voice->setRemotePath({});
        } else if (auto loc = std::dynamic_pointer_cast<LocationBody>(body)) {
            // Written as a negated "inside the range" because comparisons with NaN are false: a
            // NaN coordinate is refused here, while tests for "outside" would let it through.
            if (!(loc->latitude() >= -90 && loc->latitude() <= 90 && loc->longitude() >= -180 && loc->longitude() <= 180))
                return Error{kErrorInvalidArgument, "位置无效"};
        }
    }
    return std::nullopt;
}

// The casts are independent tests, not alternatives: an image passes as a file, as a visual body
// and as an image, and each adds its own fields. The keys come from the remote paths, so the
// uploads must be finished before this runs.
json Client::toWire(const Message& m) const {
    json bodies = json::array();
    for (const auto& b : m.bodies()) {
        json o = {{"type", bodyTypeName(b->type())}};
        if (auto t = std::dynamic_pointer_cast<TextBody>(b)) o["text"] = t->text();
        if (auto f = std::dynamic_pointer_cast<FileBody>(b)) o["key"] = f->remotePath();
        if (auto v = std::dynamic_pointer_cast<VisualBody>(b)) {
            // Left out when there is no thumbnail; messageFromWire takes the missing field to mean
            // just that.
            if (!v->thumbnailRemotePath().empty()) o["thumbKey"] = v->thumbnailRemotePath();
            o["width"] = v->size().width;
            o["height"] = v->size().height;
            o["thumbWidth"] = v->thumbnailSize().width;
            o["thumbHeight"] = v->thumbnailSize().height;
        }
        // Only the copy on the wire is replaced when the name is not acceptable; the body keeps
        // the display name it was given.
        if (auto i = std::dynamic_pointer_cast<ImageBody>(b)) o["name"] = wireName(i->displayName(), "image.jpg");
        if (auto v = std::dynamic_pointer_cast<VideoBody>(b)) {
            o["name"] = wireName(v->displayName(), "video.mp4");
            o["duration"] = v->duration();
        }
        if (auto v = std::dynamic_pointer_cast<VoiceBody>(b)) {
            o["name"] = wireName(v->displayName(), "audio.wav");
            o["duration"] = v->duration();
        }
        if (auto l = std::dynamic_pointer_cast<LocationBody>(b)) {
            o["lat"] = l->latitude();
            o["lon"] = l->longitude();
            o["address"] = l->address();
        }
        bodies.push_back(o);
    }
    json w = {{"id", m.messageId()}, {"to", m.to()}, {"group", m.isGroup()}, {"bodies", bodies}};
    if (auto ext = m.ext()) w["ext"] = valueToJson(kit::Value(*ext));
    return w;
}

std::optional<std::string> Client::storeQuietly(const std::function<void()>& write) {
    try {
        write();
        // The result is the reason of a failure, so a value means the write failed and callers
        // test it that way round. The write runs on the calling thread and is finished on return.
        return std::nullopt;
    } catch (const std::exception& e) {
        log(std::string("the local store failed: ") + e.what());
        return std::string(e.what());
    }
}

MessagePtr Client::sendMessage(const MessagePtr& input) {
    if (!input) return nullptr;
    MessagePtr m = canonical(input);
    std::string user;
    std::shared_ptr<LocalStore> st;
    {
        // User and store are read under one lock so that they belong to the same session, even if
        // another thread signs out or in at this moment.
        std::lock_guard<std::mutex> l(mu_);
        if (signedIn_) {
            user = user_;
            st = store_;
        }
    }
    if (m->messageId().empty()) m->setMessageId(Message::newMessageId());
    m->setFrom(user);
    m->setConversationChatter(m->to());
    m->setOutgoing(true);
    m->setIsRead(true);
    m->setTimestamp(options_.clock ? options_.clock() : nowMs());
    m->setDeliveryState(DeliveryState::Delivering);
    // A failed message is still stored when there is a store, so it stays in the history. The
    // caller gets the message back, with the reason arriving through messageSent.
    auto fail = [&](const Error& e) {
        m->setDeliveryState(DeliveryState::Failed);
        if (st) storeQuietly([&] { st->saveMessage(*m); });
        notify([m, e](ChatDelegate& d) { d.messageSent(m, e); });
        return m;
    };
    if (!st) return fail(Error{kErrorNotSignedIn, "未登录"});
    // The error is held back until the message is stored and its conversation announced; only then
    // is the message marked as failed.
    OptError err = prepareAttachments(m);
    bool created = false;
    // A message that cannot be stored (a full disk) is not sent: it would be
    // gone from the history once it left.
    if (auto failed = storeQuietly([&] {
            // Both writes share one guard: if the conversation cannot be created, the message is
            // not saved and the send ends there.
            created = st->ensureConversation(m->conversationChatter(), m->isGroup());
            st->saveMessage(*m);
        }))
        return fail(Error{kErrorFile, "消息无法保存：" + *failed});
    if (created) {
        auto list = conversations();
        notify([list](ChatDelegate& d) { d.conversationListChanged(list); });
    }
    if (err) return fail(*err);
    // Comes last because the queue may start the send at once, and the record should be in the
    // store by then.
    deliver(m);
    return m;
}

MessagePtr Client::resendMessage(const MessagePtr& input) {
    if (!input) return nullptr;
    MessagePtr m = canonical(input);
    auto st = store();
    // The id, the timestamp and the local files stay as they were. sendOnce uploads only
    // attachments that have no remote path yet, and an unchanged id lets the server recognise a
    // message it has already taken.
    m->setDeliveryState(DeliveryState::Delivering);
    auto fail = [&](const Error& e) {
        m->setDeliveryState(DeliveryState::Failed);
        notify([m, e](ChatDelegate& d) { d.messageSent(m, e); });
        return m;
    };
    if (!st) return fail(Error{kErrorNotSignedIn, "未登录"});
    if (auto failed = storeQuietly([&] { st->saveMessage(*m); })) return fail(Error{kErrorFile, "消息无法保存：" + *failed});
    deliver(m);
    return m;
}

// Makes one attempt: uploads first, then the message that names their keys. Each key is kept in
// its body as soon as it arrives, so a second attempt skips the uploads that succeeded.
OptError Client::sendOnce(Message& message) {
    OptError err;
    // Upload what the server does not have yet.
    for (const auto& b : message.bodies()) {
        auto f = std::dynamic_pointer_cast<FileBody>(b);
        // After the first failed upload the remaining bodies are passed over, and the message is
        // not sent.
        if (!f || err) continue;
        auto upload = [&](const std::string& path, const std::string& name) -> std::string {
            auto data = MediaCodec::readFile(path, kMaxUpload);
            // An empty file is treated like one that cannot be read.
            if (!data || data->empty()) {
                err = Error{kErrorFile, "附件文件不存在"};
                return {};
            }
            auto [body, e] = call({{"op", "file.put"}, {"name", name}}, *data);
            if (e) {
                err = e;
                return {};
            }
            return wire::text(body, "key");
        };
        std::string fallback = b->type() == BodyType::Image ? "image.jpg" : b->type() == BodyType::Video ? "video.mp4" : "audio.wav";
        if (f->remotePath().empty()) f->setRemotePath(upload(f->localPath(), wireName(f->displayName(), fallback)));
        // Without the test of err, a thumbnail would still be uploaded after its main file had
        // failed.
        if (auto v = std::dynamic_pointer_cast<VisualBody>(b); v && !err && v->thumbnailRemotePath().empty() &&
                                                               !v->thumbnailLocalPath().empty())
            v->setThumbnailRemotePath(upload(v->thumbnailLocalPath(), "thumb.jpg"));
    }
    if (err) return err;
    // toWire reads the remote paths, so it may only be called once the loop above has set them.
    return call({{"op", "message.send"}, {"message", toWire(message)}}).second;
}

bool Client::awaitLink(const std::shared_ptr<Connection>& failed) {
    std::unique_lock<std::mutex> l(mu_);
    // Remembered so that signing out and in again during the wait ends it; a message must not go
    // out over the link of a later session.
    uint64_t generation = generation_;
    // The time for one request plus the delay before reconnecting, in seconds: 30 and 2 would give
    // 32 at most.
    auto wait = std::chrono::duration<double>(options_.requestTimeout + options_.reconnectDelay);
    linkCv_.wait_for(l, wait, [&] {
        // The wait also ends when sending has become pointless. A link that is still open counts
        // even if it is the one the request failed on, since a request can time out without the
        // link breaking.
        return stopping_ || !signedIn_ || generation_ != generation || (conn_ && conn_->isOpen() && (conn_ != failed || failed->isOpen()));
    });
    // Tested again because the wait also returns on a timeout, a sign-out or a stop, and those
    // must not lead to another attempt.
    return !stopping_ && signedIn_ && generation_ == generation && conn_ && conn_->isOpen();
}

void Client::deliver(const MessagePtr& m) {
    auto weak = weak_from_this();
    // The store of the user who sent it, even if another user signs in meanwhile.
    std::weak_ptr<LocalStore> senderStore = store();
    // The task holds the client weakly, so sends still waiting do not keep it alive; once it is
    // gone they end without an event.
    sendQueue_->async([weak, m, senderStore] {
        auto s = weak.lock();
        if (!s) return;
        OptError err;
        // A send whose link broke (or whose answer did not come) is made once
        // more when the session has its link again; the server takes a
        // message id once, so a send that did arrive is not doubled. The
        // serial queue holds later messages back meanwhile, keeping the order.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Taken before the attempt: afterwards the client may already have a new link, and
            // awaitLink is to be told which one was in use.
            auto link = s->connection();
            err = s->sendOnce(*m);
            // Only a broken link or a missing answer is worth a second attempt. Any other error
            // would be the same again and is reported at once.
            if (!err || attempt > 0 || (err->code != kErrorConnectFailed && err->code != kErrorTimeout)) break;
            // Leaving here keeps the error of the first attempt, which then becomes the reported
            // result.
            if (!s->awaitLink(link)) break;
            s->log("resending " + m->messageId() + " after the link came back");
        }
        // The record changes on the main thread, just before its event, so a
        // screen never sees a new state without the event that tells it.
        DeliveryState final = err ? DeliveryState::Failed : DeliveryState::Delivered;
        answer(nullptr, [weak, senderStore, m, final] {
            m->setDeliveryState(final);
            // The state in memory is already set at this point; if the sender's store is gone,
            // only the write is skipped.
            auto st = senderStore.lock();
            if (!st) return;
            try {
                st->saveMessage(*m);
            } catch (const std::exception& e) {
                if (auto c = weak.lock()) c->log(std::string("the local store failed: ") + e.what());
            }
        });
        s->notify([m, err](ChatDelegate& d) { d.messageSent(m, err); });
    });
}

// ---- receiving ------------------------------------------------------------------

MessagePtr messageFromWire(const json& w, const std::string& me, const fs::path& files) {
    // Throws when a required text is missing, which differs from returning null: receiveMessages
    // does not acknowledge a message that threw, but does acknowledge one that came back null.
    auto str = [](const json& o, const char* k) {
        if (!wire::hasText(o, k)) throw json::type_error::create(302, std::string("no text ") + k, &o);
        return wire::text(o, k);
    };
    auto num = [](const json& o, const char* k) { return wire::number(o, k); };
    auto m = std::make_shared<Message>();
    std::string id = str(w, "id"), from = str(w, "from"), to = str(w, "to");
    // Messages without a usable id or sender, and the user's own, give null and are dropped
    // without an error.
    if (id.empty() || id.size() > 64 || from.empty() || from == me) return nullptr;
    bool group = wire::boolean(w, "group", false);
    m->setMessageId(id);
    m->setFrom(from);
    m->setTo(to);
    m->setIsGroup(group);
    // A group message belongs to the group, a direct one to its sender. From "u1" to "g1" as a
    // group message, the conversation is "g1" and the sender name "u1"; as a direct message the
    // conversation is "u1".
    m->setConversationChatter(group ? to : from);
    m->setGroupSenderName(group ? from : "");
    m->setTimestamp(wire::integer(w, "timestamp", nowMs(), 0, INT64_MAX));
    m->setIsRead(false);
    m->setOutgoing(false);
    m->setDeliveryState(DeliveryState::Delivered);
    if (auto ext = wire::find(w, "ext"); ext && ext->is_object()) m->setExt(jsonToValue(*ext).asDictionary());
    // File names are built from the sender, the id and the body's index: sender "u1", id "m7"
    // gives "u1-m7-0-image.jpg" and "u1-m7-1-voice.wav". Text from the wire goes into them only
    // through safePart and extensionOf.
    std::string stem = safePart(from, 24) + "-" + safePart(id);
    std::vector<BodyPtr> bodies;
    size_t i = 0;
    for (const auto& b : wire::array(w, "bodies")) {
        std::string type = str(b, "type");
        // Counted for bodies of every type, text and unknown ones included, so the number is the
        // body's position in the message.
        std::string prefix = stem + "-" + std::to_string(i++);
        if (type == "text") {
            bodies.push_back(std::make_shared<TextBody>(str(b, "text")));
        } else if (type == "image" || type == "video") {
            std::shared_ptr<VisualBody> v;
            if (type == "image") v = std::make_shared<ImageBody>();
            else v = std::make_shared<VideoBody>();
            std::string name = str(b, "name");
            v->setDisplayName(name);
            v->setRemotePath(str(b, "key"));
            v->setLocalPath((files / (prefix + "-" + type + "." + extensionOf(name, type == "image" ? "jpg" : "mp4"))).string());
            // The full image or video waits until someone asks for it with fetchAttachment; only
            // its thumbnail is fetched on arrival.
            v->setAttachmentDownloadState(DownloadState::Pending);
            v->setSize(Size{num(b, "width"), num(b, "height")});
            v->setThumbnailSize(Size{num(b, "thumbWidth"), num(b, "thumbHeight")});
            v->setThumbnailLocalPath((files / (prefix + "-thumb.jpg")).string());
            bool hasThumb = wire::hasText(b, "thumbKey");
            v->setThumbnailRemotePath(wire::text(b, "thumbKey"));
            // Without a key there is nothing to fetch, and a state of Downloading would promise a
            // thumbnail that cannot come.
            v->setThumbnailDownloadState(hasThumb ? DownloadState::Downloading : DownloadState::Failed);
            if (auto vid = std::dynamic_pointer_cast<VideoBody>(v)) vid->setDuration(wire::count(b, "duration", 0, 86400));
            bodies.push_back(v);
        } else if (type == "voice") {
            auto v = std::make_shared<VoiceBody>();
            v->setDisplayName(str(b, "name"));
            v->setRemotePath(str(b, "key"));
            v->setLocalPath((files / (prefix + "-voice.wav")).string());
            // Marked as under way from the start because autoDownload fetches voice right after
            // the message is reported.
            v->setAttachmentDownloadState(DownloadState::Downloading);
            v->setDuration(wire::count(b, "duration", 0, 86400));
            bodies.push_back(v);
        } else if (type == "location") {
            bodies.push_back(std::make_shared<LocationBody>(num(b, "lat"), num(b, "lon"), wire::text(b, "address")));
        }
    }
    // Body types not handled above add nothing, so a message made up only of those ends here as
    // null.
    if (bodies.empty()) return nullptr;
    m->setBodies(std::move(bodies));
    return m;
}

MessagePtr Client::fromWire(const json& w, const std::string& me) {
    auto st = store();
    return st ? messageFromWire(w, me, st->userDir() / "files") : nullptr;
}

void Client::receiveMessages(const std::vector<json>& wire, bool offline) {
    auto st = store();
    std::string me = currentUsername();
    if (!st) return;
    std::vector<MessagePtr> fresh;
    // The server keeps each message until it hears that it is stored here;
    // one already here (delivered again after a lost acknowledgement) is
    // acknowledged again and reported no more.
    json held = json::array();
    for (const auto& w : wire) {
        MessagePtr m;
        // The try sits inside the loop so that one malformed message or failed write does not cost
        // the rest of the batch.
        try {
            m = fromWire(w, me);
            if (m) {
                st->ensureConversation(m->conversationChatter(), m->isGroup());
                if (st->insertMessageIfNew(*m)) fresh.push_back(canonical(m));
            }
        } catch (const std::exception& e) {
            log(std::string("a received message was not stored: ") + e.what());
            continue;  // not acknowledged: the server offers it again at the next sign-in
        }
        // Reached only after the store has accepted the message, or for one that was dropped as
        // null; acknowledging earlier could lose a message whose write then fails. The value -1
        // stands for no sequence number.
        if (auto seq = wire::integer(w, "seq", -1, 0, INT64_MAX); seq >= 0) held.push_back(seq);
    }
    // The answer is ignored on purpose: if the acknowledgement is lost, the message comes again
    // and insertMessageIfNew recognises it. This stands before the test for fresh messages so that
    // a batch of repeats is acknowledged too.
    if (!held.empty()) request({{"op", "message.ack"}, {"seqs", held}}, {}, [](const json&, const std::string&, OptError) {});
    if (fresh.empty()) return;
    auto list = conversations();
    // A batch from the time offline is told in one event holding all messages, live ones in one
    // event each. The unread count and the list follow once for the whole batch.
    if (offline) {
        notify([fresh](ChatDelegate& d) {
            d.offlineMessagesWillArrive();
            d.offlineMessagesReceived(fresh);
        });
    } else {
        for (const auto& m : fresh) notify([m](ChatDelegate& d) { d.messageReceived(m); });
    }
    notify([list](ChatDelegate& d) {
        d.unreadCountChanged();
        d.conversationListChanged(list);
    });
    // Started last, so the events for the message itself are raised before any for its
    // attachments.
    for (const auto& m : fresh) autoDownload(m);
}

OptError Client::download(const MessagePtr& m, bool thumbnail) {
    auto st = store();
    if (!st) return Error{kErrorNotSignedIn, "未登录"};
    fs::path files = st->userDir() / "files";
    // A message of another session (the user changed meanwhile) is left alone.
    for (const auto& b : m->bodies())
        if (auto f = std::dynamic_pointer_cast<FileBody>(b); f && !f->localPath().empty() && !under(f->localPath(), files))
            return Error{kErrorFile, "附件不属于当前用户"};
    OptError err;
    for (const auto& b : m->bodies()) {
        auto f = std::dynamic_pointer_cast<FileBody>(b);
        if (!f) continue;
        auto v = std::dynamic_pointer_cast<VisualBody>(b);
        // In thumbnail mode, files that have none, such as voice, are passed over and keep their
        // state.
        if (thumbnail && !v) continue;
        std::string key = thumbnail ? v->thumbnailRemotePath() : f->remotePath();
        std::string path = thumbnail ? v->thumbnailLocalPath() : f->localPath();
        auto setState = [&](DownloadState s) {
            if (thumbnail) v->setThumbnailDownloadState(s);
            else f->setAttachmentDownloadState(s);
        };
        std::error_code ec;
        DownloadState now = thumbnail ? v->thumbnailDownloadState() : f->attachmentDownloadState();
        // The state alone is not enough: a file deleted since it was downloaded is fetched again.
        if (now == DownloadState::Succeeded && fs::exists(path, ec)) continue;
        // Only keys the server gave and paths the library made are used.
        if (key.empty() || !under(path, files)) {
            // A file already on disk counts as a success even without a key; otherwise the body is
            // marked as failed. Either way the loop goes on with the next body.
            bool there = fs::exists(path, ec);
            setState(there ? DownloadState::Succeeded : DownloadState::Failed);
            if (!there) err = Error{kErrorFile, "附件不存在"};
            continue;
        }
        setState(DownloadState::Downloading);
        std::string data;
        auto [body, e] = call({{"op", "file.get"}, {"key", key}}, {}, &data);
        if (!e && !MediaCodec::writeFile(path, data)) e = Error{kErrorFile, "附件无法保存"};
        setState(e ? DownloadState::Failed : DownloadState::Succeeded);
        // A failure does not stop the loop, so the other attachments still get their chance; the
        // last error is the one returned.
        if (e) err = e;
    }
    // The states are saved after failures as well. A store error is reported only when no download
    // error is there to be told first.
    if (auto failed = storeQuietly([&] { st->saveMessage(*m); }); failed && !err) err = Error{kErrorFile, "附件状态无法保存：" + *failed};
    return err;
}

void Client::autoDownload(const MessagePtr& m) {
    bool thumbs = false, voice = false;
    for (const auto& b : m->bodies()) {
        if (b->type() == BodyType::Image || b->type() == BodyType::Video) thumbs = true;
        if (b->type() == BodyType::Voice) voice = true;
    }
    // Text and locations have nothing to fetch, so no task is queued and no attachment event is
    // raised.
    if (!thumbs && !voice) return;
    auto weak = weak_from_this();
    downloadQueue_->async([weak, m, thumbs, voice] {
        auto s = weak.lock();
        if (!s) return;
        OptError err = thumbs ? s->download(m, true) : s->download(m, false);
        (void)voice;
        s->notify([m, err](ChatDelegate& d) {
            // Progress is told once, when the attempt is over, and says nothing about the outcome;
            // that is in err of the event after it.
            d.attachmentProgress(m, 1.0);
            d.attachmentStateChanged(m, err);
        });
    });
}

void Client::fetchAttachment(const MessagePtr& m, MessageCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    downloadQueue_->async([weak, m, completion, queue] {
        auto s = weak.lock();
        // Checked inside the task instead of up front, so these errors reach the completion by the
        // same later path as any other result. The completion is answered even when the client is
        // gone.
        OptError err = !s ? OptError(Error{kErrorNotSignedIn, "未登录"})
                          : !m ? OptError(Error{kErrorInvalidArgument, "没有消息"}) : s->download(m, false);
        if (s && m)
            s->notify([m, err](ChatDelegate& d) {
                d.attachmentProgress(m, 1.0);
                d.attachmentStateChanged(m, err);
            });
        // On an error the completion gets a null message together with the reason, so it has to
        // look at the error before using the message.
        if (completion) answer(queue, [completion, m, err] { completion(err ? nullptr : m, err); });
    });
}

void Client::fetchThumbnail(const MessagePtr& m, MessageCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    downloadQueue_->async([weak, m, completion, queue] {
        auto s = weak.lock();
        OptError err = !s ? OptError(Error{kErrorNotSignedIn, "未登录"})
                          : !m ? OptError(Error{kErrorInvalidArgument, "没有消息"}) : s->download(m, true);
        // Unlike fetchAttachment, this raises no progress event, only the change of state.
        if (s && m) s->notify([m, err](ChatDelegate& d) { d.attachmentStateChanged(m, err); });
        if (completion) answer(queue, [completion, m, err] { completion(err ? nullptr : m, err); });
    });
}

void Client::playAudio(const VoicePtr& voice, Completion completion) {
    std::error_code ec;
    if (voice && !voice->localPath.empty() && !fs::exists(voice->localPath, ec)) {
        // A received voice not downloaded yet: fetch it first, then play.
        MessagePtr owner;
        {
            // The voice object does not lead back to its message, so the live messages are
            // searched for a body with the same local path. The strong reference in owner keeps
            // the message alive after the lock is released.
            std::lock_guard<std::mutex> l(mu_);
            for (auto& [id, w] : liveMessages_) {
                auto m = w.lock();
                if (!m) continue;
                for (const auto& b : m->bodies())
                    if (auto v = std::dynamic_pointer_cast<VoiceBody>(b); v && v->localPath() == voice->localPath) owner = m;
            }
        }
        if (owner) {
            auto weak = weak_from_this();
            downloadQueue_->async([weak, owner, voice, completion] {
                auto s = weak.lock();
                OptError err = s ? s->download(owner, false) : OptError(Error{kErrorPlayFailed, "语音下载失败"});
                // The download ran on its own queue; playback is started from the main one. The
                // client is locked afresh there, since it may have gone away between the two
                // steps.
                answer(nullptr, [weak, voice, completion, err] {
                    auto s2 = weak.lock();
                    if (err || !s2) {
                        if (completion) completion(err ? err : OptError(Error{kErrorPlayFailed, "语音下载失败"}));
                        return;
                    }
                    s2->audio_.play(voice, completion);
                });
            });
            // The queued task now owes the completion its call; going on to the play below would
            // answer it twice.
            return;
        }
    }
    // Also reached when the file is missing but no live message owns it; the audio device then
    // deals with the path as given.
    audio_.play(voice, std::move(completion));
}

}  // namespace im
