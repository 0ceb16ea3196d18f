/*
 * Keeps the local contact list and black list in step with the server. Requests that wait for a
 * later answer capture a weak reference and lock it when the answer arrives, so a pending request
 * does not keep this object alive. The methods built on session.call have the answer in hand when
 * it returns and change the store only if it carries no error. In both kinds the store is written
 * before listeners are notified or a completion is queued, so code reacting to the news can read
 * the new list.
 */
#include "platform/im/Contacts.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/im/ClientImpl.h"
#include "platform/im/LocalStore.h"
#include "platform/im/WireJson.h"

namespace im::detail {

using json = nlohmann::json;

// Reads tolerantly: one bad entry costs only itself, not the whole list. An entry without a string
// "user" is skipped, while a missing or wrongly typed "follow" or "pending" falls back to 0 or
// false. For example {"user":"ann","follow":"3"} becomes ann with follow state 0, because "3" is a
// string and not an integer.
std::vector<Contact> Contacts::fromWire(const json& list) {
    std::vector<Contact> out;
    if (!list.is_array()) return out;
    for (const auto& c : list) {
        if (!c.is_object() || !c.contains("user") || !c["user"].is_string()) continue;
        int follow = c.contains("follow") && c["follow"].is_number_integer() ? c["follow"].get<int>() : 0;
        bool pending = c.contains("pending") && c["pending"].is_boolean() && c["pending"].get<bool>();
        out.push_back(Contact{c["user"].get<std::string>(), follow, pending});
    }
    return out;
}

// The list of a "contacts" answer replaces the local one.
void Contacts::storeList(const json& body) {
    if (auto st = d_.store()) d_.storeQuietly([&] { st->replaceContacts(fromWire(wire::array(body, "contacts"))); });
}

std::vector<Contact> Contacts::contacts() const {
    auto st = d_.store();
    return st ? st->contacts() : std::vector<Contact>{};
}

// On an error the completion gets an empty list together with the error, and the stored list stays
// as it was.
void Contacts::fetchContacts(std::function<void(std::vector<Contact>, OptError)> completion, kit::DispatchQueue* queue) {
    auto weak = d_.weak(*this);
    d_.session.request(Op::Contacts, {}, [weak, completion, queue](const json& body, const std::string&, OptError err) mutable {
        std::vector<Contact> list;
        if (!err) {
            // Parsed before the weak reference is locked, so the completion still receives the
            // server's list when this object is already gone; only the store update is skipped
            // then.
            list = fromWire(wire::array(body, "contacts"));
            if (auto s = weak.lock())
                if (auto st = s->d_.store()) s->d_.storeQuietly([&] { st->replaceContacts(list); });
        }
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), list, err] { completion(list, err); });
    });
}

void Contacts::refreshOnSignIn() {
    auto weak = d_.weak(*this);
    d_.session.request(Op::Contacts, {}, [weak](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s || err) return;
        s->storeList(body);
        s->d_.notify([](ChatDelegate& d) { d.contactListChanged(); });
    });
}

// A failed fetch does not swallow the news: the listeners still hear the answer, and the stored
// list simply keeps its former content.
void Contacts::answered(const std::string& user, bool accepted) {
    auto weak = d_.weak(*this);
    d_.session.request(Op::Contacts, {}, [weak, user, accepted](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s) return;
        if (!err) s->storeList(body);
        s->d_.notify([user, accepted](ChatDelegate& d) {
            if (accepted) d.friendRequestAccepted(user);
            else d.friendRequestRejected(user);
            d.contactListChanged();
        });
    });
}

// Needs no request, since the name alone is enough to drop the entry locally.
void Contacts::removedBy(const std::string& user) {
    if (auto st = d_.store()) d_.storeQuietly([&] { st->removeContact(user); });
    d_.notify([user](ChatDelegate& d) {
        d.contactRemovedYou(user);
        d.contactListChanged();
    });
}

OptError Contacts::sendFriendRequest(const std::string& user, const std::string& message) {
    auto [body, err] = d_.session.call(Op::ContactRequest, {{"user", user}, {"message", message}});
    if (err) return err;
    // The answer may already have come in and refreshed the list: only a user
    // it does not hold becomes a request waiting for an answer.
    if (auto st = d_.store()) d_.storeQuietly([&] { st->addContactIfAbsent(Contact{user, Contact::kFollowNone, true}); });
    return std::nullopt;
}

OptError Contacts::acceptFriendRequest(const std::string& user) {
    auto [body, err] = d_.session.call(Op::ContactAccept, {{"user", user}});
    if (err) return err;
    if (auto st = d_.store()) {
        auto list = st->contacts();
        // Any earlier entry for the user, such as one still marked pending, goes first, so the
        // list ends up with a single entry for them, at the end and with follow state 3.
        std::erase_if(list, [&](const Contact& c) { return c.username == user; });
        list.push_back(Contact{user, Contact::kFollowBoth, false});
        d_.storeQuietly([&] { st->replaceContacts(list); });
    }
    d_.notify([](ChatDelegate& d) { d.contactListChanged(); });
    return std::nullopt;
}

// Leaves the local list alone and notifies nobody; the caller learns the outcome from the returned
// error.
OptError Contacts::rejectFriendRequest(const std::string& user, const std::string& reason) {
    return d_.session.call(Op::ContactReject, {{"user", user}, {"reason", reason}}).second;
}

OptError Contacts::removeContact(const std::string& user, bool removeFromServer) {
    // Checked here because with removeFromServer false no call follows that could report a missing
    // session.
    if (auto err = d_.session.requireSession()) return err;
    if (removeFromServer)
        if (auto err = d_.session.call(Op::ContactRemove, {{"user", user}}).second) return err;
    if (auto st = d_.store()) d_.storeQuietly([&] { st->removeContact(user); });
    return std::nullopt;
}

// ---- the black list ---------------------------------------------------------------

std::vector<std::string> Contacts::blockedUsers() const {
    auto st = d_.store();
    return st ? st->blocked() : std::vector<std::string>{};
}

// A failed request keeps the stored black list. Entries that are not strings are skipped, and no
// listener is told of the refresh.
void Contacts::refreshBlocked() {
    auto weak = d_.weak(*this);
    d_.session.request(Op::Blocked, {}, [weak](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s || err) return;
        std::vector<std::string> list;
        for (const auto& u : wire::array(body, "users"))
            if (u.is_string()) list.push_back(u.get<std::string>());
        if (auto st = s->d_.store()) s->d_.storeQuietly([&] { st->replaceBlocked(list); });
    });
}

// Hands edit a copy of the stored list and writes the whole copy back. Without a store, edit does
// not run at all.
void Contacts::editBlocked(const std::function<void(std::vector<std::string>&)>& edit) {
    if (auto st = d_.store()) {
        auto list = st->blocked();
        edit(list);
        d_.storeQuietly([&] { st->replaceBlocked(list); });
    }
}

OptError Contacts::blockUser(const std::string& user) {
    if (auto err = d_.session.call(Op::Block, {{"user", user}}).second) return err;
    editBlocked([&](std::vector<std::string>& list) {
        // Blocking a user twice must not add a second entry.
        if (std::find(list.begin(), list.end(), user) == list.end()) list.push_back(user);
    });
    return std::nullopt;
}

OptError Contacts::unblockUser(const std::string& user) {
    if (auto err = d_.session.call(Op::Unblock, {{"user", user}}).second) return err;
    editBlocked([&](std::vector<std::string>& list) { std::erase(list, user); });
    return std::nullopt;
}

}  // namespace im::detail
