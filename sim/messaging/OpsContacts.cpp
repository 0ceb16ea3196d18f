// Contacts, friend requests and block lists.
#include "sim/messaging/MessagingOps.h"
#include "sim/messaging/RequestFields.h"

namespace sim::messaging {

using json = nlohmann::json;

// Keeps the contact list by request and consent, and the block list beside it. contactRequest
// stores a request, which the other side turns into a friendship with contactAccept or drops with
// contactReject; contactRemove ends either state. The contact handlers that name a user go through
// otherUser first, then change the store and emit an event to the other side. contacts lists
// friends first, then the caller's own unanswered requests.
json Ops::contacts(Call& c) {
    json list = json::array();
    for (const auto& f : store_.friendsOf(c.user)) list.push_back({{"user", f}, {"follow", 3}, {"pending", false}});
    for (const auto& t : store_.requestedBy(c.user)) list.push_back({{"user", t}, {"follow", 0}, {"pending", true}});
    return {{"contacts", list}};
}

json Ops::blocked(Call& c) { return {{"users", store_.blockedBy(c.user)}}; }

json Ops::block(Call& c) {
    // Does not go through otherUser, so the store is not asked here whether the account exists.
    std::string other = userField(c.req, "user");
    if (other == c.user) fail(kBadRequest, "cannot block yourself");
    store_.block(c.user, other);
    return json::object();
}

json Ops::unblock(Call& c) {
    store_.unblock(c.user, userField(c.req, "user"));
    return json::object();
}

// "user" of a contact op: another account.
std::string Ops::otherUser(Call& c) {
    std::string other = userField(c.req, "user");
    if (other == c.user) fail(kBadRequest, "that is yourself");
    if (!store_.hasAccount(other)) fail(kNotFound, "no such user");
    return other;
}

json Ops::contactRequest(Call& c) {
    std::string other = otherUser(c);
    std::string message = optText(c.req, "message", 1024);
    if (store_.areFriends(c.user, other)) fail(kConflict, "already a contact");
    // Stored even if the other user blocks the caller, and the reply is the same, so the caller
    // learns nothing of the block.
    store_.putRequest(c.user, other, message);
    // A user who blocked the requester never hears of the request.
    if (!store_.blocks(other, c.user)) c.fx.emit(other, Event::FriendRequest, {{"from", c.user}, {"message", message}});
    return json::object();
}

json Ops::contactAccept(Call& c) {
    std::string other = otherUser(c);
    if (!store_.hasRequest(other, c.user)) fail(kNotFound, "no such friend request");
    // One transaction, so the request cannot vanish without the friendship being made.
    // dropRequests works both ways, which also settles a request the caller had sent to the same
    // user.
    store_.transaction([&] {
        store_.dropRequests(other, c.user);
        store_.befriend(c.user, other);
    });
    c.fx.emit(other, Event::FriendAccepted, {{"user", c.user}});
    return json::object();
}

json Ops::contactReject(Call& c) {
    std::string other = otherUser(c);
    if (!store_.hasRequest(other, c.user)) fail(kNotFound, "no such friend request");
    store_.dropRequests(other, c.user);
    c.fx.emit(other, Event::FriendRejected, {{"user", c.user}, {"reason", optText(c.req, "reason", 1024)}});
    return json::object();
}

json Ops::contactRemove(Call& c) {
    std::string other = otherUser(c);
    // Read before unfriend, which would make the answer false. Without a friendship the call still
    // withdraws pending requests, but the other user gets no event.
    bool were = store_.areFriends(c.user, other);
    store_.unfriend(c.user, other);
    store_.dropRequests(c.user, other);
    if (were) c.fx.emit(other, Event::FriendRemoved, {{"user", c.user}});
    return json::object();
}

}  // namespace sim::messaging
