#include "sim/messaging/MessagingState.h"

#include "sim/messaging/MessagingOps.h"
#include "sim/messaging/MessagingStore.h"
#include "sim/messaging/WireFrame.h"

namespace sim::messaging {

using json = nlohmann::json;
namespace fs = std::filesystem;

MessagingState::MessagingState(const fs::path& dataDir, std::function<int64_t()> clockMs) {
    fs::create_directories(dataDir / "files");
    fs::create_directories(dataDir / "logs");
    store_ = std::make_unique<MessagingStore>(dataDir / "messaging.sqlite");
    ops_ = std::make_unique<Ops>(*store_, dataDir, std::move(clockMs));
}

MessagingState::~MessagingState() = default;

json MessagingState::handle(const std::string& user, const std::string& op, const json& req,
                            const std::string& binary, std::string& outBinary, Effects& fx) {
    const OpEntry* entry = findOp(op);
    if ((!entry || entry->needs != Needs::Nothing) && user.empty()) fail(kNotSignedIn, "not signed in");
    if (!entry) fail(kBadRequest, "unknown operation '" + op + "'");
    Call call{user, req, binary, outBinary, fx};
    GroupRow group;
    if (entry->needs == Needs::Group) {
        group = ops_->groupNamed(req);
        call.group = &group;
    }
    // All or nothing, also inside a batch.
    json reply;
    store_->transaction([&] { reply = ((*ops_).*(entry->run))(call); });
    return reply;
}

void MessagingState::batch(const std::function<void()>& fn) { store_->transaction(fn); }

bool MessagingState::createAccount(const std::string& user, const std::string& password) {
    return ops_->createAccount(user, password);
}

bool MessagingState::hasAccount(const std::string& user) { return store_->hasAccount(user); }

bool MessagingState::removeAccount(const std::string& user) {
    if (!store_->hasAccount(user)) return false;
    store_->removeAccount(user);
    return true;
}

size_t MessagingState::offlineCount(const std::string& user) { return store_->inboxCount(user); }

size_t MessagingState::storedFileCount() { return store_->fileCount(); }

std::vector<std::string> MessagingState::uploadedLogs(const std::string& user) { return ops_->uploadedLogs(user); }

void MessagingState::keepForLater(const std::string& user, const json& event) {
    // Messages are in the inbox already; open friend requests are sent again
    // at each sign-in from their own table; the lists these others refresh are
    // fetched anyway at sign-in, and an ended session needs no telling.
    for (Event e : {Event::Message, Event::FriendRequest, Event::GroupsChanged, Event::GroupUpdated, Event::Kicked,
                    Event::Removed})
        if (isEvent(event, e)) return;
    store_->keepEvent(user, jsonText(event));
}

std::vector<json> MessagingState::takePending(const std::string& user) {
    std::vector<json> out;
    for (const auto& r : store_->requestsTo(user))
        out.push_back(eventJson(Event::FriendRequest, {{"from", r.requester}, {"message", r.message}}));
    for (const auto& text : store_->takeEvents(user)) {
        json e = json::parse(text, nullptr, false);
        if (!e.is_discarded()) out.push_back(std::move(e));
    }
    // In batches no longer than a client reads, with room to spare; a message
    // (at most a 1 MiB request) always fits. One nested deeper than a batch
    // may be (stored before messages were checked as they go out) goes alone,
    // so that a client refusing it refuses nothing else.
    constexpr size_t kBatchBytes = kClientMaxJsonBytes - (1u << 20);
    constexpr size_t kBatchCount = 200;
    json messages = json::array();
    size_t bytes = 0;
    auto send = [&] {
        if (messages.empty()) return;
        out.push_back(eventJson(Event::Offline, {{"messages", std::move(messages)}}));
        messages = json::array();
        bytes = 0;
    };
    for (const auto& stored : store_->inbox(user)) {
        json m = json::parse(stored.body, nullptr, false);
        if (!m.is_object()) continue;
        m["seq"] = stored.seq;
        bool alone = !nestedAtMost(m, kMaxMessageNesting);
        size_t size = alone ? 0 : jsonText(m).size() + 1;  // and a comma
        if (alone || bytes + size > kBatchBytes || messages.size() == kBatchCount) send();
        messages.push_back(std::move(m));
        bytes += size;
        if (alone) send();
    }
    send();
    return out;
}

void MessagingState::acknowledge(const std::string& user, const std::vector<int64_t>& seqs) {
    store_->acknowledge(user, seqs);
}

}  // namespace sim::messaging
