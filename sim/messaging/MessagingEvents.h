#pragma once
// The events the messaging server sends without being asked ({"ev": name,
// ...}), and what a handled request causes besides its reply. Every event is
// made here from its Event, so the list of names below is the list of all the
// server can send.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim::messaging {

enum class Event {
    Message,                   // a message for the user
    Offline,                   // at sign-in: the inbox, in batches
    FriendRequest,
    FriendAccepted,
    FriendRejected,
    FriendRemoved,
    GroupInvitation,
    GroupInvitationRejected,   // to the inviter
    GroupApplication,          // to the owner
    GroupApplicationAccepted,  // to the applicant
    GroupApplicationRejected,
    GroupUpdated,              // a group of the user changed (members, ...)
    GroupsChanged,             // the user's list of groups changed
    GroupLeft,                 // removed from a group, or the group dissolved
    Kicked,                    // the account signed in elsewhere
    Removed,                   // the account was deleted
    Count
};

std::string_view eventName(Event e);
// Every name the server can send, in the order of Event.
std::vector<std::string_view> emittedEvents();

// {"ev": name} and the fields beside it.
nlohmann::json eventJson(Event e, nlohmann::json fields = nlohmann::json::object());
// Whether `event` is one of kind e.
bool isEvent(const nlohmann::json& event, Event e);

// What a handled request causes besides its reply.
struct Effects {
    std::vector<std::pair<std::string, nlohmann::json>> events;  // (user, event) to deliver
    std::string signedInUser;                                    // set by "login"
    bool signedOut = false;                                      // set by "logout"
    std::vector<int64_t> acknowledged;                           // set by "message.ack"

    void emit(const std::string& to, Event e, nlohmann::json fields = nlohmann::json::object()) {
        events.emplace_back(to, eventJson(e, std::move(fields)));
    }
};

}  // namespace sim::messaging
