/*
 * Turns received JSON into message records and records into the JSON that is sent. Inbound,
 * messageFromWire fills in the envelope and passes each body to bodyFromWire, which leaves images
 * and videos to visualFromWire; they set local paths and first download states but fetch nothing.
 * Outbound, messageToWire collects what bodyToWire makes of each body. The inbound path counts on
 * checkMessage having run first, since a missing required text throws.
 */
#include "platform/im/WireMessage.h"

#include <chrono>

#include "platform/im/FileNames.h"
#include "platform/im/ValueJson.h"
#include "platform/im/WireEvent.h"
#include "platform/im/WireJson.h"

namespace im {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Tests before reading because wire::text would hide a missing text behind its fallback. It throws
// the JSON library's own type error, so callers need to catch only that type. An empty text is
// accepted.
std::string requiredText(const json& o, const char* k) {
    if (!wire::hasText(o, k)) throw json::type_error::create(302, std::string("no text ") + k, &o);
    return wire::text(o, k);
}

// The type must be image or video: whatever is not image is built as a video. The prefix has to
// differ for each body, because both local paths are built from it.
BodyPtr visualFromWire(const json& b, const std::string& type, const std::string& prefix, const fs::path& files) {
    std::shared_ptr<VisualBody> v;
    if (type == "image") v = std::make_shared<ImageBody>();
    else v = std::make_shared<VideoBody>();
    std::string name = requiredText(b, "name");
    v->setDisplayName(name);
    v->setRemotePath(requiredText(b, "key"));
    // The display name goes only into extensionOf. With the prefix p-0, an image is stored as
    // p-0-image plus its extension and its thumbnail as p-0-thumb.jpg, so the two do not collide.
    v->setLocalPath((files / (prefix + "-" + type + "." + extensionOf(name, type == "image" ? "jpg" : "mp4"))).string());
    v->setAttachmentDownloadState(DownloadState::Pending);
    v->setSize(Size{wire::number(b, "width"), wire::number(b, "height")});
    v->setThumbnailSize(Size{wire::number(b, "thumbWidth"), wire::number(b, "thumbHeight")});
    v->setThumbnailLocalPath((files / (prefix + "-thumb.jpg")).string());
    bool hasThumb = wire::hasText(b, "thumbKey");
    v->setThumbnailRemotePath(wire::text(b, "thumbKey"));
    // Without a thumbKey there is nothing to fetch, so the thumbnail starts as Failed. The
    // attachment itself starts as Pending.
    v->setThumbnailDownloadState(hasThumb ? DownloadState::Downloading : DownloadState::Failed);
    // Clamped to one day in seconds: 90000 becomes 86400, -5 becomes 0 and 12.7 is cut to 12.
    if (auto vid = std::dynamic_pointer_cast<VideoBody>(v)) vid->setDuration(wire::count(b, "duration", 0, 86400));
    return v;
}

// One body of a received message; nullptr for a type this library does not know.
BodyPtr bodyFromWire(const json& b, const std::string& prefix, const fs::path& files) {
    std::string type = requiredText(b, "type");
    if (type == "text") return std::make_shared<TextBody>(requiredText(b, "text"));
    if (type == "image" || type == "video") return visualFromWire(b, type, prefix, files);
    if (type == "voice") {
        auto v = std::make_shared<VoiceBody>();
        v->setDisplayName(requiredText(b, "name"));
        v->setRemotePath(requiredText(b, "key"));
        v->setLocalPath((files / (prefix + "-voice.wav")).string());
        // Unlike an image or a video, which start as Pending, a voice body starts as Downloading.
        v->setAttachmentDownloadState(DownloadState::Downloading);
        v->setDuration(wire::count(b, "duration", 0, 86400));
        return v;
    }
    if (type == "location")
        return std::make_shared<LocationBody>(wire::number(b, "lat"), wire::number(b, "lon"), wire::text(b, "address"));
    return nullptr;
}

// The casts are separate tests, not alternatives, because a body can match several: an image gets
// its sizes as a VisualBody and its name as an ImageBody.
json bodyToWire(const BodyPtr& b) {
    json o = {{"type", bodyTypeName(b->type())}};
    if (auto t = std::dynamic_pointer_cast<TextBody>(b)) o["text"] = t->text();
    // Takes whatever remote path the body holds now, so an attachment needs its server key set
    // before the message is converted.
    if (auto f = std::dynamic_pointer_cast<FileBody>(b)) o["key"] = f->remotePath();
    if (auto v = std::dynamic_pointer_cast<VisualBody>(b)) {
        // An empty key is left out because visualFromWire goes by the presence of the text: an
        // empty one would mark the thumbnail as Downloading.
        if (!v->thumbnailRemotePath().empty()) o["thumbKey"] = v->thumbnailRemotePath();
        o["width"] = v->size().width;
        o["height"] = v->size().height;
        o["thumbWidth"] = v->thumbnailSize().width;
        o["thumbHeight"] = v->thumbnailSize().height;
    }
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
    return o;
}

}  // namespace

int64_t wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads the required texts first, so a missing one throws before any refusal is considered. On
// success 'refused' is left untouched.
MessagePtr messageFromWire(const json& w, const std::string& me, const fs::path& files, std::string* refused) {
    auto refuse = [refused](const std::string& why) -> MessagePtr {
        if (refused) *refused = why;
        return nullptr;
    };
    auto m = std::make_shared<Message>();
    std::string id = requiredText(w, "id"), from = requiredText(w, "from"), to = requiredText(w, "to");
    if (id.empty() || id.size() > kMaxMessageIdLength) return refuse("its id is not a message id");
    if (from.empty()) return refuse("it names no sender");
    if (from == me) return refuse("it was sent by this account");
    bool group = wire::boolean(w, "group", false);
    m->setMessageId(id);
    m->setFrom(from);
    m->setTo(to);
    m->setIsGroup(group);
    // A group message is filed under the group and keeps its sender separately: from ann to g1
    // gives conversation g1 and group sender ann. Without the group flag the conversation is ann.
    m->setConversationChatter(group ? to : from);
    m->setGroupSenderName(group ? from : "");
    // A missing, negative or non-integer timestamp is replaced by the local time of conversion.
    m->setTimestamp(wire::integer(w, "timestamp", wallClockMs(), 0, INT64_MAX));
    m->setIsRead(false);
    m->setOutgoing(false);
    m->setDeliveryState(DeliveryState::Delivered);
    if (auto ext = wire::find(w, "ext"); ext && ext->is_object()) m->setExt(jsonToValue(*ext).asDictionary());
    // The sender is part of the stem because an id names a message only together with its sender.
    std::string stem = safePart(from, 24) + "-" + safePart(id);
    std::vector<BodyPtr> bodies;
    size_t i = 0;
    // The index advances for skipped bodies too, so a file name carries the body's position on the
    // wire: an image after one unknown body gets 1, not 0.
    for (const auto& b : wire::array(w, "bodies"))
        if (auto body = bodyFromWire(b, stem + "-" + std::to_string(i++), files)) bodies.push_back(std::move(body));
    if (bodies.empty()) return refuse("it has no body this client reads");
    m->setBodies(std::move(bodies));
    return m;
}

// Writes neither sender nor timestamp, so messageFromWire could not read the result back: it
// requires 'from'.
json messageToWire(const Message& m) {
    json bodies = json::array();
    for (const auto& b : m.bodies()) bodies.push_back(bodyToWire(b));
    json w = {{"id", m.messageId()}, {"to", m.to()}, {"group", m.isGroup()}, {"bodies", bodies}};
    if (auto ext = m.ext()) w["ext"] = valueToJson(kit::Value(*ext));
    return w;
}

}  // namespace im
