// Messages with their bodies, the inbox acknowledgements, and attachment files.
#include <algorithm>
#include <climits>
#include <fstream>
#include <random>

#include "sim/messaging/MessagingOps.h"
#include "sim/messaging/RequestFields.h"
#include "sim/messaging/WireFrame.h"

namespace sim::messaging {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {
// Takes messages in, passes them to their recipients and stores the files they carry. messageSend
// rebuilds the message from checked fields, works out the recipients, stores it with its file keys
// and then emits it; an id the sender has used before goes to resend instead. messageAck clears
// messages from the caller's inbox. A file is uploaded first with filePut, whose random key of 32
// hex digits a body then names, and recipients gain the right to fetch it through fileGet when the
// message is stored.
std::string randomFileKey() {
    static std::mt19937_64 rng{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string k;
    for (int i = 0; i < 32; ++i) k.push_back(hex[rng() % 16]);
    return k;
}
}  // namespace

json Ops::messageSend(Call& c) {
    const json& m = field(c.req, "message");
    if (!m.is_object()) fail(kBadRequest, "field 'message' must be an object");
    std::string id = messageIdField(m);
    bool group = boolField(m, "group");
    // groupIdField reads a field called "gid", so the value of "to" is wrapped in a small object
    // under that name.
    std::string to = group ? groupIdField(json{{"gid", field(m, "to")}}) : userField(m, "to");
    // Looked up by sender and id before the bodies and recipients are examined, so a resend
    // succeeds even if the sender has since left the group. The stored text counts, not what the
    // resend holds.
    if (auto stored = store_.message(c.user, id)) return resend(c, *stored);

    const json& bodies = field(m, "bodies");
    if (!bodies.is_array() || bodies.empty() || bodies.size() > 8)
        fail(kBadRequest, "field 'bodies' must hold 1 to 8 bodies");
    std::vector<std::string> keys;
    json outBodies = json::array();
    // Bodies are rebuilt field by field, so fields that messageBody does not know are not passed
    // on.
    for (const auto& b : bodies) outBodies.push_back(messageBody(c, b, keys));
    json out = {{"id", id}, {"from", c.user}, {"to", to}, {"group", group}, {"bodies", outBodies}};
    if (auto it = m.find("ext"); it != m.end() && !it->is_null()) {
        if (!it->is_object()) fail(kBadRequest, "field 'ext' must be an object");
        // Measured on the serialized text; 16384 bytes still pass. A null ext counts as absent.
        if (jsonText(*it).size() > 16384) fail(kBadRequest, "field 'ext' is too large");
        out["ext"] = *it;
    }
    // The request's own nesting was checked; the message goes out deeper.
    if (!nestedAtMost(out, kMaxMessageNesting)) fail(kBadRequest, "the frame is nested too deeply");
    // May be empty, as when the receiver blocks the sender. The message is then stored and
    // answered as usual, so the sender is not told.
    std::vector<std::string> targets = recipients(c, to, group);

    // Keeps stamps strictly rising even if two messages share a millisecond or the clock steps
    // back: with lastStamp_ 1000 and a clock at 990, the stamp is 1001.
    int64_t stamp = std::max(nowMs(), lastStamp_ + 1);
    lastStamp_ = stamp;
    out["timestamp"] = stamp;
    int64_t seq = store_.storeMessage(c.user, id, jsonText(out), stamp, targets, keys);
    // The store assigns the number while saving, so the saved text lacks it; resend puts it back
    // in the same way.
    out["seq"] = seq;
    for (const auto& r : targets) c.fx.emit(r, Event::Message, {{"message", out}});
    return {{"timestamp", stamp}};
}

// A message already taken (a resend after a lost answer) is not stored twice;
// recipients who have not acknowledged it yet get it again (the server
// delivers it once per session, the client keeps it once).
json Ops::resend(Call& c, const StoredMessage& stored) {
    // Exceptions are off, so unreadable text gives a value that is no object. Nothing is emitted
    // then, but the sender still gets the first timestamp.
    json message = json::parse(stored.body, nullptr, false);
    if (message.is_object()) {
        message["seq"] = stored.seq;
        for (const auto& user : store_.awaiting(stored.seq)) c.fx.emit(user, Event::Message, {{"message", message}});
    }
    return {{"timestamp", stored.stamp}};
}

// One body of a message as it goes out; the files it names go into keys.
json Ops::messageBody(Call& c, const json& b, std::vector<std::string>& keys) {
    if (!b.is_object()) fail(kBadRequest, "a body must be an object");
    std::string type = textField(b, "type", 16, false, false);
    json o = {{"type", type}};
    if (type == "text") {
        o["text"] = textField(b, "text", 65536);
    } else if (type == "image" || type == "video") {
        o["key"] = ownedFileKey(c, b, "key", true, keys);
        // An absent thumbnail comes back as an empty string, and the field is then left out of the
        // message.
        std::string thumb = ownedFileKey(c, b, "thumbKey", false, keys);
        if (!thumb.empty()) o["thumbKey"] = thumb;
        o["name"] = fileNameField(b);
        o["width"] = realField(b, "width", 0, 100000);
        o["height"] = realField(b, "height", 0, 100000);
        o["thumbWidth"] = b.contains("thumbWidth") ? realField(b, "thumbWidth", 0, 100000) : 0.0;
        o["thumbHeight"] = b.contains("thumbHeight") ? realField(b, "thumbHeight", 0, 100000) : 0.0;
        // Images carry no duration; for a video it may be missing and is then 0.
        if (type == "video") o["duration"] = optInt(b, "duration", 0, 86400, 0);
    } else if (type == "location") {
        o["lat"] = realField(b, "lat", -90, 90);
        o["lon"] = realField(b, "lon", -180, 180);
        o["address"] = optText(b, "address", 1024);
    } else if (type == "voice") {
        o["key"] = ownedFileKey(c, b, "key", true, keys);
        o["name"] = fileNameField(b);
        o["duration"] = intField(b, "duration", 0, 3600);
    } else {
        fail(kBadRequest, "unknown body type '" + type + "'");
    }
    return o;
}

// A file key in a body: one of the sender's own files.
std::string Ops::ownedFileKey(Call& c, const json& b, const char* name, bool required, std::vector<std::string>& keys) {
    auto it = b.find(name);
    // An explicit null is treated like a missing field.
    if (it == b.end() || it->is_null()) {
        if (required) fail(kBadRequest, std::string("missing field '") + name + "'");
        return {};
    }
    std::string key = fileKeyField(b, name);
    // Another user's file gets the same answer as one that does not exist.
    if (!store_.ownsFile(key, c.user)) fail(kNotFound, "no such file");
    // Collected so that storeMessage can give the recipients read access.
    keys.push_back(key);
    return key;
}

// Who gets a message to `to`: the other members of a group but those who
// blocked it, or a user who has not blocked the sender.
std::vector<std::string> Ops::recipients(Call& c, const std::string& to, bool group) {
    std::vector<std::string> out;
    if (group) {
        // Tested before membership, so that an unknown group and a group the caller is not in give
        // different errors.
        if (!store_.group(to)) fail(kNotFound, "no such group");
        if (!store_.isMember(to, c.user)) fail(kForbidden, "not a member of the group");
        for (const auto& mem : store_.members(to))
            if (mem != c.user && !store_.groupBlocked(to, mem)) out.push_back(mem);
    } else {
        if (to == c.user) fail(kBadRequest, "cannot send to yourself");
        if (!store_.hasAccount(to)) fail(kNotFound, "no such user");
        if (!store_.blocks(to, c.user)) out.push_back(to);
    }
    return out;
}

json Ops::messageAck(Call& c) {
    const json& seqs = field(c.req, "seqs");
    if (!seqs.is_array() || seqs.size() > 10000) fail(kBadRequest, "field 'seqs' must be a list of at most 10000");
    std::vector<int64_t> list;
    for (const auto& v : seqs) {
        if (!v.is_number_integer()) fail(kBadRequest, "field 'seqs' must hold whole numbers");
        // A value above INT64_MAX would not fit int64_t, so it is capped: 9223372036854775808
        // becomes 9223372036854775807. Smaller ones pass unchanged.
        list.push_back(v.is_number_unsigned() ? int64_t(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                              : v.get<int64_t>());
    }
    store_.acknowledge(c.user, list);
    // Moves the list away, so it has to come after acknowledge has used it.
    c.fx.acknowledged = std::move(list);
    return json::object();
}

json Ops::filePut(Call& c) {
    std::string name = fileNameField(c.req);
    if (c.binary.empty()) fail(kBadRequest, "the file is empty");
    std::string key = randomFileKey();
    // Written under a temporary name and renamed when done, so a half-written file does not appear
    // under its key. The inner block closes the stream before the rename.
    fs::path tmp = dataDir_ / "files" / (key + ".part");
    {
        std::ofstream f(tmp, std::ios::binary);
        f.write(c.binary.data(), std::streamsize(c.binary.size()));
        if (!f) fail(kServerError, "cannot store the file");
    }
    fs::rename(tmp, dataDir_ / "files" / key);
    // Recorded last, when the file is already in place under its key.
    store_.addFile(key, c.user, name, int64_t(c.binary.size()));
    return {{"key", key}};
}

json Ops::fileGet(Call& c) {
    std::string key = fileKeyField(c.req, "key");
    std::optional<std::string> owner = store_.fileOwner(key);
    if (!owner) fail(kNotFound, "no such file");
    // The owner may always read; others need the access that came with a message sent to them.
    if (*owner != c.user && !store_.mayRead(key, c.user)) fail(kForbidden, "the file is not yours");
    std::ifstream f(dataDir_ / "files" / key, std::ios::binary);
    if (!f) fail(kNotFound, "the file is gone");
    // The content travels in outBinary, beside the JSON reply that gives its size.
    c.outBinary.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return {{"size", c.outBinary.size()}};
}

}  // namespace sim::messaging
