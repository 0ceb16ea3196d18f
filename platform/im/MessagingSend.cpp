// Messaging: sending. The message is stored first (a message that cannot be
// stored is not sent), its attachments placed in the user's files folder with
// their thumbnails, then uploaded and sent in order on the send queue.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/im/ClientImpl.h"
#include "platform/im/FileNames.h"
#include "platform/im/LocalStore.h"
#include "platform/im/MediaCodec.h"
#include "platform/im/Messaging.h"
#include "platform/im/WireJson.h"
#include "platform/im/WireMessage.h"

namespace im::detail {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxUpload = 64u << 20;

// Copies the attachments of one message into the user's files folder (under
// names made from the message id) and makes their thumbnails.
class AttachmentPlacer {
public:
    AttachmentPlacer(fs::path files, std::string base) : files_(std::move(files)), base_(std::move(base)) {}

    OptError image(ImageBody& img, size_t i) {
        if (img.displayName().empty()) img.setDisplayName("image.jpg");
        std::optional<Picture> picture = img.takePicture();
        if (picture) {
            auto jpeg = MediaCodec::encodeJpeg(*picture, int(std::lround(std::clamp(img.quality(), 0.0, 1.0) * 100)));
            std::string path = (files_ / (stem(i) + "-image.jpg")).string();
            if (!jpeg || !MediaCodec::writeFile(path, *jpeg)) return Error{kErrorFile, "图片无法保存"};
            img.setLocalPath(path);
        } else if (!img.remotePath().empty() && img.attachmentDownloadState() != DownloadState::Succeeded) {
            return std::nullopt;  // forwarded record: the server has the file
        } else {
            picture = MediaCodec::decodeImage(img.localPath());
            if (!picture) return Error{kErrorFile, "图片无效"};
            auto placed = place(img.localPath(), stem(i) + "-image." + extensionOf(img.localPath(), "jpg"));
            if (!placed) return Error{kErrorFile, "图片无法保存"};
            img.setLocalPath(*placed);
        }
        img.setSize(Size{double(picture->width), double(picture->height)});
        img.setAttachmentDownloadState(DownloadState::Succeeded);
        img.setRemotePath({});
        if (!thumbnail(img, *picture, i)) return Error{kErrorFile, "缩略图无法生成"};
        return std::nullopt;
    }

    OptError video(VideoBody& video, size_t i) {
        if (video.displayName().empty()) video.setDisplayName("video.mp4");
        auto info = MediaCodec::videoInfo(video.localPath());
        if (!info) return Error{kErrorFile, "视频无效"};
        auto placed = place(video.localPath(), stem(i) + "-video." + extensionOf(video.localPath(), "mp4"));
        if (!placed) return Error{kErrorFile, "视频无法保存"};
        video.setLocalPath(*placed);
        video.setSize(Size{double(info->firstFrame.width), double(info->firstFrame.height)});
        video.setDuration(int(std::lround(info->duration)));
        video.setAttachmentDownloadState(DownloadState::Succeeded);
        video.setRemotePath({});
        if (!thumbnail(video, info->firstFrame, i)) return Error{kErrorFile, "缩略图无法生成"};
        return std::nullopt;
    }

    OptError voice(VoiceBody& voice, size_t i) {
        if (voice.displayName().empty()) voice.setDisplayName("audio.wav");
        auto wav = MediaCodec::readWav(voice.localPath());
        if (!wav) return Error{kErrorFile, "语音文件无效"};
        std::string placedPath = voice.localPath();
        if (!isUnder(placedPath, files_)) {
            auto placed = place(voice.localPath(), stem(i) + "-voice.wav");
            if (!placed) return Error{kErrorFile, "语音文件无法保存"};
            placedPath = *placed;
        }
        voice.setLocalPath(placedPath);
        if (voice.duration() <= 0) voice.setDuration(std::max(1, int(std::lround(wav->duration()))));
        voice.setAttachmentDownloadState(DownloadState::Succeeded);
        voice.setRemotePath({});
        return std::nullopt;
    }

private:
    std::string stem(size_t i) const { return base_ + "-" + std::to_string(i); }

    std::optional<std::string> place(const std::string& source, const std::string& name) const {
        fs::path dest = files_ / name;
        if (fs::path(source) == dest) return dest.string();
        auto data = MediaCodec::readFile(source, kMaxUpload);
        if (!data || !MediaCodec::writeFile(dest.string(), *data)) return std::nullopt;
        return dest.string();
    }

    bool thumbnail(VisualBody& b, const Picture& picture, size_t i) const {
        Picture small = MediaCodec::scaleToFit(picture, MediaCodec::kThumbnailEdge);
        auto jpeg = MediaCodec::encodeJpeg(small, 70);
        std::string path = (files_ / (stem(i) + "-thumb.jpg")).string();
        if (!jpeg || !MediaCodec::writeFile(path, *jpeg)) return false;
        b.setThumbnailLocalPath(path);
        b.setThumbnailSize(Size{double(small.width), double(small.height)});
        b.setThumbnailDownloadState(DownloadState::Succeeded);
        b.setThumbnailRemotePath({});
        return true;
    }

    fs::path files_;
    std::string base_;
};

bool validLocation(const LocationBody& loc) {
    return loc.latitude() >= -90 && loc.latitude() <= 90 && loc.longitude() >= -180 && loc.longitude() <= 180;
}

}  // namespace

OptError Messaging::prepareAttachments(const MessagePtr& m) {
    auto st = d_.store();
    if (!st) return notSignedIn();
    auto bodies = m->bodies();
    if (bodies.empty()) return Error{kErrorInvalidArgument, "消息内容为空"};
    AttachmentPlacer placer(st->userDir() / "files", safePart(m->messageId()));
    for (size_t i = 0; i < bodies.size(); ++i) {
        const auto& body = bodies[i];
        OptError err;
        if (auto img = std::dynamic_pointer_cast<ImageBody>(body)) err = placer.image(*img, i);
        else if (auto video = std::dynamic_pointer_cast<VideoBody>(body)) err = placer.video(*video, i);
        else if (auto voice = std::dynamic_pointer_cast<VoiceBody>(body)) err = placer.voice(*voice, i);
        else if (auto loc = std::dynamic_pointer_cast<LocationBody>(body); loc && !validLocation(*loc))
            err = Error{kErrorInvalidArgument, "位置无效"};
        if (err) return err;
    }
    return std::nullopt;
}

MessagePtr Messaging::sendMessage(const MessagePtr& input) {
    if (!input) return nullptr;
    auto [user, signedInStore] = d_.session.signedInUser();
    std::shared_ptr<LocalStore> st = signedInStore;
    // Known by its sender and id from here on: both are set before it becomes the live record.
    if (input->messageId().empty()) input->setMessageId(Message::newMessageId());
    if (input->from().empty()) input->setFrom(user);
    MessagePtr m = canonical(input);
    m->setFrom(user);
    m->setConversationChatter(m->to());
    m->setOutgoing(true);
    m->setIsRead(true);
    m->setTimestamp(d_.options.clock ? d_.options.clock() : wallClockMs());
    m->setDeliveryState(DeliveryState::Delivering);
    auto fail = [&](const Error& e) {
        m->setDeliveryState(DeliveryState::Failed);
        if (st) d_.storeQuietly([&] { st->saveMessage(*m); });
        d_.notify([m, e](ChatDelegate& d) { d.messageSent(m, e); });
        return m;
    };
    if (!st) return fail(notSignedIn());
    OptError err = prepareAttachments(m);
    bool created = false;
    // A message that cannot be stored (a full disk) is not sent: it would be
    // gone from the history once it left.
    if (auto failed = d_.storeQuietly([&] {
            created = st->ensureConversation(m->conversationChatter(), m->isGroup());
            st->saveMessage(*m);
        }))
        return fail(Error{kErrorFile, "消息无法保存：" + *failed});
    if (created) {
        auto list = conversations();
        d_.notify([list](ChatDelegate& d) { d.conversationListChanged(list); });
    }
    if (err) return fail(*err);
    deliver(m);
    return m;
}

MessagePtr Messaging::resendMessage(const MessagePtr& input) {
    if (!input) return nullptr;
    MessagePtr m = canonical(input);
    auto st = d_.store();
    m->setDeliveryState(DeliveryState::Delivering);
    auto fail = [&](const Error& e) {
        m->setDeliveryState(DeliveryState::Failed);
        d_.notify([m, e](ChatDelegate& d) { d.messageSent(m, e); });
        return m;
    };
    if (!st) return fail(notSignedIn());
    if (auto failed = d_.storeQuietly([&] { st->saveMessage(*m); })) return fail(Error{kErrorFile, "消息无法保存：" + *failed});
    deliver(m);
    return m;
}

// Uploads one file; its key, or empty with err set.
std::string Messaging::upload(const std::string& path, const std::string& name, OptError& err) {
    auto data = MediaCodec::readFile(path, kMaxUpload);
    if (!data || data->empty()) {
        err = Error{kErrorFile, "附件文件不存在"};
        return {};
    }
    auto [body, e] = d_.session.call(Op::FilePut, {{"name", name}}, *data);
    if (e) {
        err = e;
        return {};
    }
    return wire::text(body, "key");
}

OptError Messaging::sendOnce(Message& message) {
    OptError err;
    // Upload what the server does not have yet.
    for (const auto& b : message.bodies()) {
        auto f = std::dynamic_pointer_cast<FileBody>(b);
        if (!f || err) continue;
        std::string fallback = b->type() == BodyType::Image ? "image.jpg" : b->type() == BodyType::Video ? "video.mp4" : "audio.wav";
        if (f->remotePath().empty()) f->setRemotePath(upload(f->localPath(), wireName(f->displayName(), fallback), err));
        if (auto v = std::dynamic_pointer_cast<VisualBody>(b); v && !err && v->thumbnailRemotePath().empty() &&
                                                               !v->thumbnailLocalPath().empty())
            v->setThumbnailRemotePath(upload(v->thumbnailLocalPath(), "thumb.jpg", err));
    }
    if (err) return err;
    return d_.session.call(Op::MessageSend, {{"message", messageToWire(message)}}).second;
}

void Messaging::deliver(const MessagePtr& m) {
    auto weak = d_.weak(*this);
    // The store of the user who sent it, even if another user signs in meanwhile.
    std::weak_ptr<LocalStore> senderStore = d_.store();
    sendQueue_->async([weak, m, senderStore] {
        auto s = weak.lock();
        if (!s) return;
        OptError err;
        // A send whose link broke (or whose answer did not come) is made once
        // more when the session has its link again; the server takes a
        // message id once, so a send that did arrive is not doubled. The
        // serial queue holds later messages back meanwhile, keeping the order.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto link = s->d_.session.connection();
            err = s->sendOnce(*m);
            if (!err || attempt > 0 || (err->code != kErrorConnectFailed && err->code != kErrorTimeout)) break;
            if (!s->d_.session.awaitLink(link)) break;
            s->d_.log("resending " + m->messageId() + " after the link came back");
        }
        // The record changes on the main thread, just before its event, so a
        // screen never sees a new state without the event that tells it.
        DeliveryState final = err ? DeliveryState::Failed : DeliveryState::Delivered;
        auto weakClient = s->d_.weak(s->d_);
        ClientImpl::answer(nullptr, [weakClient, senderStore, m, final] {
            m->setDeliveryState(final);
            auto st = senderStore.lock();
            if (!st) return;
            try {
                st->saveMessage(*m);
            } catch (const std::exception& e) {
                if (auto c = weakClient.lock()) c->log(std::string("the local store failed: ") + e.what());
            }
        });
        s->d_.notify([m, err](ChatDelegate& d) { d.messageSent(m, err); });
    });
}

}  // namespace im::detail
