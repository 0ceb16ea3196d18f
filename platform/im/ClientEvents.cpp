// What the server pushes, by the event's wire name: one row and one small
// handler each. The event's shape is checked first (WireEvent.h), so a handler
// reads fields that are there; an event of a name not in the table is ignored,
// so a newer server does not break an older client.
#include <nlohmann/json.hpp>

#include "platform/im/ClientImpl.h"
#include "platform/im/WireEvent.h"
#include "platform/im/WireJson.h"

namespace im::detail {

using json = nlohmann::json;

namespace {

// Keeps "absent" apart from "empty": a missing or non-string field gives nothing, while an empty
// string is passed on as an empty string. The contains() check must come first, because [] on a
// const json needs a key that exists.
std::optional<std::string> optionalText(const json& ev, const char* key) {
    if (ev.contains(key) && ev[key].is_string()) return ev[key].get<std::string>();
    return std::nullopt;
}

// Ended here, before the closed link is seen, so that nothing reconnects and
// takes the account back from the other device.
void onKicked(ClientImpl& d, uint64_t, const json&) {
    d.log("signed in on another device");
    d.session.endSession();
    d.notify([](ChatDelegate& l) { l.signedInOnAnotherDevice(); });
}

// Same order as onKicked: the session is ended first, so the link closing afterwards does not
// start a reconnection.
void onRemoved(ClientImpl& d, uint64_t, const json&) {
    d.log("removed from the server");
    d.session.endSession();
    d.notify([](ChatDelegate& l) { l.removedFromServer(); });
}

// Stored with the messages read with them (Messaging::flushReceived).
void onMessage(ClientImpl& d, uint64_t generation, const json& ev) {
    // A single message takes the same path as an offline batch, as a list of one; the last
    // argument is what tells the two apart.
    d.messaging.queueReceived(generation, {ev["message"]}, false);
}

void onOffline(ClientImpl& d, uint64_t generation, const json& ev) {
    std::vector<json> list;
    // The batch is copied in the order the server sent it and queued in one call.
    for (const auto& m : ev["messages"]) list.push_back(m);
    d.messaging.queueReceived(generation, list, true);
}

void onFriendRequest(ClientImpl& d, uint64_t, const json& ev) {
    std::string from = wire::text(ev, "from");
    auto message = optionalText(ev, "message");
    // The texts are captured by value because the delegates may run on another queue after ev is
    // gone.
    d.notify([from, message](ChatDelegate& l) { l.friendRequestReceived(from, message); });
}

// Both answers to a friend request go to the same function; the flag says whether it was accepted.
void onFriendAccepted(ClientImpl& d, uint64_t, const json& ev) { d.contacts.answered(wire::text(ev, "user"), true); }
void onFriendRejected(ClientImpl& d, uint64_t, const json& ev) { d.contacts.answered(wire::text(ev, "user"), false); }
void onFriendRemoved(ClientImpl& d, uint64_t, const json& ev) { d.contacts.removedBy(wire::text(ev, "user")); }

void onGroupInvitation(ClientImpl& d, uint64_t, const json& ev) {
    std::string gid = wire::text(ev, "gid"), inviter = wire::text(ev, "inviter");
    auto message = optionalText(ev, "message");
    d.notify([gid, inviter, message](ChatDelegate& l) { l.groupInvitationReceived(gid, inviter, message); });
}

void onInvitationRejected(ClientImpl& d, uint64_t, const json& ev) {
    std::string gid = wire::text(ev, "gid"), invitee = wire::text(ev, "invitee"), reason = wire::text(ev, "reason");
    d.notify([gid, invitee, reason](ChatDelegate& l) { l.groupInvitationRejected(gid, invitee, reason); });
}

void onApplication(ClientImpl& d, uint64_t, const json& ev) {
    std::string gid = wire::text(ev, "gid"), subject = wire::text(ev, "subject"),
                applicant = wire::text(ev, "applicant"), reason = wire::text(ev, "reason");
    d.notify([=](ChatDelegate& l) { l.joinApplicationReceived(gid, subject, applicant, reason, std::nullopt); });
}

void onApplicationAccepted(ClientImpl& d, uint64_t, const json& ev) {
    std::string gid = wire::text(ev, "gid"), subject = wire::text(ev, "subject");
    // An accepted applicant has become a member, so the local group list is out of date. The event
    // is therefore handed to refreshMine instead of being notified directly, as a rejection is.
    d.groups.refreshMine([gid, subject](ChatDelegate& l) { l.joinApplicationAccepted(gid, subject); });
}

void onApplicationRejected(ClientImpl& d, uint64_t, const json& ev) {
    std::string gid = wire::text(ev, "gid"), subject = wire::text(ev, "subject"), reason = wire::text(ev, "reason");
    d.notify([=](ChatDelegate& l) { l.joinApplicationRejected(gid, subject, reason); });
}

void onGroupLeft(ClientImpl& d, uint64_t, const json& ev) {
    // The group object is built before the record is forgotten, so that the delegates still
    // receive its id and subject.
    auto group = d.groups.groupFromJson(ev["group"]);
    int64_t reason = wire::integer(ev, "reason", 1);
    d.groups.forgetGroup(group->groupId());
    // Read after forgetGroup, so that the list given to groupListUpdated no longer holds this
    // group.
    auto groups = d.groups.groups();
    // Only 2 means dissolved. Any other number is told as Removed, as is an event without a
    // reason, which falls back to 1.
    auto why = reason == 2 ? GroupLeaveReason::Dissolved : GroupLeaveReason::Removed;
    // Both calls sit in one function, so each delegate hears leftGroup before groupListUpdated.
    d.notify([group, why, groups](ChatDelegate& l) {
        l.leftGroup(group, why, std::nullopt);
        l.groupListUpdated(groups, std::nullopt);
    });
}

void onGroupUpdated(ClientImpl& d, uint64_t, const json& ev) {
    // Stored before the delegates are told, so that one reading the local groups on groupUpdated
    // finds the new record.
    d.groups.storeGroup(ev["group"], false);
    d.groups.notifyUpdated(d.groups.groupFromJson(ev["group"]));
}

// Nothing is read from the event itself; it only starts a refresh of the user's whole list.
void onGroupsChanged(ClientImpl& d, uint64_t, const json&) { d.groups.refreshMine(); }

struct EventRow {
    const char* name;
    void (*handle)(ClientImpl&, uint64_t generation, const json&);
    // A row left at false makes handleEvent store the queued messages first. With message,
    // message, group.left, the two messages wait in the queue and are flushed before onGroupLeft
    // forgets the group.
    bool deferred = false;  // stored later with the messages read with it
};

const EventRow kEventTable[] = {
    {"kicked", onKicked},
    {"removed", onRemoved},
    {"message", onMessage, true},
    {"offline", onOffline, true},
    {"friend.request", onFriendRequest},
    {"friend.accepted", onFriendAccepted},
    {"friend.rejected", onFriendRejected},
    {"friend.removed", onFriendRemoved},
    {"group.invitation", onGroupInvitation},
    {"group.invitationRejected", onInvitationRejected},
    {"group.application", onApplication},
    {"group.applicationAccepted", onApplicationAccepted},
    {"group.applicationRejected", onApplicationRejected},
    {"group.left", onGroupLeft},
    {"group.updated", onGroupUpdated},
    {"groups.changed", onGroupsChanged},
};

}  // namespace

// Returns false only for a malformed event. An event of an earlier generation and one with an
// unknown name are both dropped with true, since neither is an error of the current link.
bool handleEvent(ClientImpl& d, uint64_t generation, const json& ev) {
    if (!d.session.isCurrent(generation)) return true;
    if (auto bad = checkEvent(ev)) {
        d.log("malformed event: " + *bad);
        return false;
    }
    // A json exception thrown by a handler is also reported as a malformed event; other exceptions
    // pass through to the caller.
    try {
        std::string name = wire::text(ev, "ev");
        for (const auto& row : kEventTable)
            if (name == row.name) {
                // The messages that came before are stored before anything else happens.
                if (!row.deferred) d.messaging.flushReceived();
                row.handle(d, generation, ev);
                break;
            }
    } catch (const json::exception& e) {
        d.log(std::string("malformed event: ") + e.what());
        return false;
    }
    return true;
}

}  // namespace im::detail

namespace im {

// Built from the table that handleEvent searches, so a new row appears here without further work.
std::vector<std::string> handledEvents() {
    std::vector<std::string> out;
    for (const auto& row : detail::kEventTable) out.push_back(row.name);
    return out;
}

}  // namespace im
