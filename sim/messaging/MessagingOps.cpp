/*
 * Ties each op name to what must hold before it runs and to the member function that runs it, and
 * supplies the clock for the handlers. A caller looks the name up with findOp, checks the entry's
 * `needs`, then calls `run` on an Ops object with a filled Call. The table is constant, so lookups
 * need no lock.
 */
#include "sim/messaging/MessagingOps.h"

#include <array>
#include <chrono>

namespace sim::messaging {

namespace {

// The array's size follows from its entries, so an op is added with one line. A handler that uses
// Call::group, directly or through groupReply, must be listed with Needs::Group, because
// groupReply dereferences that pointer unchecked.
constexpr std::array kOps = {
    OpEntry{"register", Needs::Nothing, &Ops::registerAccount},
    OpEntry{"login", Needs::Nothing, &Ops::login},
    OpEntry{"logout", Needs::SignIn, &Ops::logout},
    OpEntry{"contacts", Needs::SignIn, &Ops::contacts},
    OpEntry{"blocked", Needs::SignIn, &Ops::blocked},
    OpEntry{"contact.request", Needs::SignIn, &Ops::contactRequest},
    OpEntry{"contact.accept", Needs::SignIn, &Ops::contactAccept},
    OpEntry{"contact.reject", Needs::SignIn, &Ops::contactReject},
    OpEntry{"contact.remove", Needs::SignIn, &Ops::contactRemove},
    OpEntry{"block", Needs::SignIn, &Ops::block},
    OpEntry{"unblock", Needs::SignIn, &Ops::unblock},
    OpEntry{"groups.mine", Needs::SignIn, &Ops::groupsMine},
    OpEntry{"groups.public", Needs::SignIn, &Ops::groupsPublic},
    OpEntry{"group.create", Needs::SignIn, &Ops::groupCreate},
    OpEntry{"group.info", Needs::Group, &Ops::groupInfo},
    OpEntry{"group.join", Needs::Group, &Ops::groupJoin},
    OpEntry{"group.apply", Needs::Group, &Ops::groupApply},
    OpEntry{"group.acceptApplication", Needs::Group, &Ops::groupAcceptApplication},
    OpEntry{"group.rejectApplication", Needs::Group, &Ops::groupRejectApplication},
    OpEntry{"group.acceptInvitation", Needs::Group, &Ops::groupAcceptInvitation},
    OpEntry{"group.rejectInvitation", Needs::Group, &Ops::groupRejectInvitation},
    OpEntry{"group.add", Needs::Group, &Ops::groupAdd},
    OpEntry{"group.remove", Needs::Group, &Ops::groupRemove},
    OpEntry{"group.leave", Needs::Group, &Ops::groupLeave},
    OpEntry{"group.dissolve", Needs::Group, &Ops::groupDissolve},
    OpEntry{"group.block", Needs::Group, &Ops::groupBlock},
    OpEntry{"group.unblock", Needs::Group, &Ops::groupUnblock},
    OpEntry{"group.ignorePush", Needs::Group, &Ops::groupIgnorePush},
    OpEntry{"message.send", Needs::SignIn, &Ops::messageSend},
    OpEntry{"message.ack", Needs::SignIn, &Ops::messageAck},
    OpEntry{"file.put", Needs::SignIn, &Ops::filePut},
    OpEntry{"file.get", Needs::SignIn, &Ops::fileGet},
    OpEntry{"push.get", Needs::SignIn, &Ops::pushGet},
    OpEntry{"push.set", Needs::SignIn, &Ops::pushSet},
    OpEntry{"device.bind", Needs::SignIn, &Ops::deviceBind},
    OpEntry{"log.upload", Needs::SignIn, &Ops::logUpload},
};

}  // namespace

std::span<const OpEntry> opTable() { return kOps; }

// Compares the whole name, case included, and returns nullptr for an unknown one. The pointer
// leads into the static table, so it stays valid.
const OpEntry* findOp(std::string_view name) {
    for (const OpEntry& e : kOps)
        if (e.name == name) return &e;
    return nullptr;
}

std::vector<std::string_view> handledOps() {
    std::vector<std::string_view> out;
    for (const OpEntry& e : kOps) out.push_back(e.name);
    return out;
}

// The store is kept by reference and must outlive this object.
Ops::Ops(MessagingStore& store, std::filesystem::path dataDir, std::function<int64_t()> clockMs)
    : store_(store), dataDir_(std::move(dataDir)), clockMs_(std::move(clockMs)) {}

int64_t Ops::nowMs() const {
    // A clock passed to the constructor takes precedence; an empty function selects the system
    // clock, in milliseconds since the Unix epoch, which can step back when the system time is
    // set.
    if (clockMs_) return clockMs_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace sim::messaging
