/*
 * Sends group requests and carries their answers to the local store, to the shared Group records
 * and to the listeners. groupFromJson turns answers and stored JSON alike into records, updating
 * the one shared per id, so that holders of a GroupPtr see the new values. groupCall is the common
 * path of the asynchronous operations on a single group: it updates the record, runs an After step
 * for the store and the listeners, and then queues the completion. The stored list has to be
 * changed before groups() is called, because groups() rebuilds its result from the store.
 */
#include "platform/im/Groups.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/im/ClientImpl.h"
#include "platform/im/LocalStore.h"
#include "platform/im/WireJson.h"

namespace im::detail {

using json = nlohmann::json;

// ---- the local side -------------------------------------------------------------

GroupPtr Groups::groupFromJson(const json& g) {
    Group::Fields f;
    if (g.is_object()) {
        f.id = wire::text(g, "id");
        f.subject = wire::text(g, "subject");
        f.description = wire::text(g, "description");
        f.owner = wire::text(g, "owner");
        if (g.contains("members") && g["members"].is_array())
            for (const auto& m : g["members"])
                if (m.is_string()) f.occupants.push_back(m.get<std::string>());
        // The members are read first because their number is passed in here.
        f.count = int(wire::integer(g, "count", int64_t(f.occupants.size()), 0));
        // Clamped before the cast so that the enum holds one of its four values; a style of 7
        // becomes 3.
        int style = int(std::clamp<int64_t>(wire::integer(g, "style", 0), 0, 3));
        f.setting.style = GroupStyle(style);
        f.setting.maxUsersCount = int(wire::integer(g, "max", 0, 0));
        // An explicit boolean wins; otherwise the style decides, so 1 gives a private group and 2
        // or 3 a public one.
        f.isPublic = g.contains("public") && g["public"].is_boolean() ? g["public"].get<bool>() : style >= 2;
        // Push stays on unless the service plainly says false, whereas blocked on the next line
        // needs a plain true.
        f.pushEnabled = !g.contains("pushEnabled") || !g["pushEnabled"].is_boolean() || g["pushEnabled"].get<bool>();
        f.blocked = g.contains("blocked") && g["blocked"].is_boolean() && g["blocked"].get<bool>();
    }
    GroupPtr group;
    {
        // The lock covers the table lookup only. setFields takes the record mutex after this one
        // is released, so the two are not held together. Callers must not hold d_.mu themselves.
        std::lock_guard<std::mutex> l(d_.mu);
        group = liveGroups_.findOrMake(f.id, [] { return std::make_shared<Group>(); });
    }
    // Replaces all fields at once: one that is missing from g goes back to its default instead of
    // keeping its former value.
    group->setFields(f);
    return group;
}

// More than a read: every stored group passes through groupFromJson, which also writes the stored
// values into the shared records.
std::vector<GroupPtr> Groups::groups() {
    auto st = d_.store();
    std::vector<GroupPtr> out;
    if (!st) return out;
    for (const auto& g : st->groups()) out.push_back(groupFromJson(g));
    return out;
}

// Reads the list that ignorePush stores. A missing setting, or one that is not an array, gives an
// empty result.
std::vector<std::string> Groups::ignoredGroupIds() const {
    std::vector<std::string> out;
    if (auto st = d_.store())
        if (auto v = st->setting("ignoredGroups"); v && v->is_array())
            for (const auto& g : *v)
                if (g.is_string()) out.push_back(g.get<std::string>());
    return out;
}

void Groups::storeMyGroups(const json& list) {
    std::vector<json> groups;
    if (list.is_array())
        for (const auto& g : list)
            if (g.is_object() && g.contains("id") && g["id"].is_string()) groups.push_back(g);
    if (auto st = d_.store()) d_.storeQuietly([&] { st->replaceGroups(groups); });
    // The returned pointers are dropped on purpose; the call is made to bring records that others
    // already hold up to date.
    for (const auto& g : groups) groupFromJson(g);
}

// mine is true where the user has just become a member, through joined or acceptInvitation.
// Fetched details, member changes and block or push settings pass false. A group without a string
// id is not stored.
void Groups::storeGroup(const json& g, bool mine) {
    if (!g.is_object() || !g.contains("id") || !g["id"].is_string()) return;
    if (auto st = d_.store()) d_.storeQuietly([&] {
        if (mine) st->addGroup(g);
        else st->saveGroup(g);
    });
}

GroupPtr Groups::storeAnswered(const json& body, bool mine) {
    storeGroup(wire::object(body, "group"), mine);
    return groupFromJson(wire::object(body, "group"));
}

void Groups::forgetGroup(const std::string& id) {
    if (auto st = d_.store()) d_.storeQuietly([&] { st->removeGroup(id); });
}

// The listeners get the shared records, not snapshots, so they read whatever the fields hold at
// that moment.
void Groups::notifyListUpdated(std::vector<GroupPtr> groups, OptError err) {
    d_.notify([groups = std::move(groups), err](ChatDelegate& d) { d.groupListUpdated(groups, err); });
}

void Groups::notifyUpdated(const GroupPtr& group) {
    d_.notify([group](ChatDelegate& d) { d.groupUpdated(group, std::nullopt); });
}

// first runs in the same notification just ahead of groupListUpdated, so a listener hears the
// cause before the new list. It may be empty.
void Groups::refreshMine(std::function<void(ChatDelegate&)> first) {
    auto weak = d_.weak(*this);
    d_.session.request(Op::GroupsMine, {}, [weak, first](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s) return;
        if (!err) s->storeMyGroups(wire::array(body, "groups"));
        // Read after the new list is stored. When the request failed, this is the former list, and
        // it goes to the listeners along with the error.
        auto groups = s->groups();
        s->d_.notify([first, groups, err](ChatDelegate& d) {
            if (first) first(d);
            d.groupListUpdated(groups, err);
        });
    });
}

// ---- fetching -------------------------------------------------------------------

void Groups::fetchMyGroups(Client::GroupsCompletion completion, kit::DispatchQueue* queue) {
    auto weak = d_.weak(*this);
    d_.session.request(Op::GroupsMine, {}, [weak, completion, queue](const json& body, const std::string&, OptError err) mutable {
        auto s = weak.lock();
        std::vector<GroupPtr> groups;
        if (s) {
            if (!err) s->storeMyGroups(wire::array(body, "groups"));
            groups = s->groups();
            s->notifyListUpdated(groups, err);
        }
        if (completion)
            ClientImpl::answer(queue, [completion = std::move(completion), groups, err] {
                // On an error the caller gets an empty list, although the listeners were given the
                // stored groups with the same error.
                completion(err ? std::vector<GroupPtr>{} : groups, err);
            });
    });
}

void Groups::fetchPublicGroups(Client::GroupsCompletion completion, kit::DispatchQueue* queue) {
    auto weak = d_.weak(*this);
    d_.session.request(Op::GroupsPublic, {}, [weak, completion, queue](const json& body, const std::string&, OptError err) mutable {
        std::vector<GroupPtr> groups;
        auto s = weak.lock();
        // Public groups become records only. They are not written to the store, which would mix
        // them with the user's own groups.
        if (s && !err)
            for (const auto& g : wire::array(body, "groups")) groups.push_back(s->groupFromJson(g));
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), groups, err] { completion(groups, err); });
    });
}

// The order is record, then after, then completion, so by the time the completion is queued the
// store and the listeners have been dealt with. after runs on success only.
void Groups::groupCall(Op op, json req, Client::GroupCompletion completion, kit::DispatchQueue* queue, After after) {
    auto weak = d_.weak(*this);
    d_.session.request(op, std::move(req), [weak, completion, queue, after](const json& body, const std::string&, OptError err) mutable {
        auto s = weak.lock();
        GroupPtr group;
        if (s && !err) {
            // An answer without a "group" object leaves the pointer null, and the completion then
            // gets null with no error.
            if (body.contains("group") && wire::object(body, "group").is_object()) group = s->groupFromJson(wire::object(body, "group"));
            if (after) after(*s, body);
        }
        // If this object is gone, neither the record nor the store was updated, so a server
        // success is reported as not signed in.
        if (!s && !err) err = notSignedIn();
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), group, err] { completion(group, err); });
    });
}

void Groups::fetchGroupInfo(const std::string& groupId, Client::GroupCompletion completion, kit::DispatchQueue* queue) {
    // storeAnswered builds the record a second time from the same body, which gives the same
    // fields; it is used here for the store and for the pointer it returns.
    groupCall(Op::GroupInfo, {{"gid", groupId}}, std::move(completion), queue,
              [](Groups& g, const json& body) { g.notifyUpdated(g.storeAnswered(body, false)); });
}

// ---- joining and leaving --------------------------------------------------------

namespace {
// The user is in a group now: it joins the list, and the listeners hear of the new list.
void joined(Groups& g, const json& body) {
    // Must come before groups() on the next line, or the listeners would get a list without the
    // new group.
    g.storeGroup(wire::object(body, "group"), true);
    g.notifyListUpdated(g.groups(), std::nullopt);
}
}  // namespace

void Groups::createGroup(const std::string& subject, const std::string& description,
                         const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                         GroupStyleSetting setting, Client::GroupCompletion completion, kit::DispatchQueue* queue) {
    // A negative user limit goes out as 0, which stands for the service's default.
    json req = {{"subject", subject},
                {"description", description},
                {"invitees", invitees},
                {"message", welcomeMessage},
                {"style", int(setting.style)},
                {"max", std::max(0, setting.maxUsersCount)}};
    groupCall(Op::GroupCreate, std::move(req), std::move(completion), queue, joined);
}

void Groups::joinPublicGroup(const std::string& groupId, Client::GroupCompletion completion, kit::DispatchQueue* queue) {
    groupCall(Op::GroupJoin, {{"gid", groupId}}, std::move(completion), queue, joined);
}

void Groups::applyJoinPublicGroup(const std::string& groupId, const std::string& groupName, const std::string& message,
                                  Client::GroupCompletion completion, kit::DispatchQueue* queue) {
    // The callback does not use this object, so it captures no weak reference.
    d_.session.request(Op::GroupApply, {{"gid", groupId}, {"message", message}},
                       [groupId, groupName, completion, queue](const json&, const std::string&, OptError err) mutable {
                           GroupPtr g;
                           if (!err) {
                               // The user is not a member yet, so the answer is a separate record
                               // with just the id and the given name. The shared record for this
                               // id, if there is one, keeps its fuller data.
                               g = Group::fromId(groupId);
                               auto f = g->fields();
                               f.subject = groupName;
                               g->setFields(f);
                           }
                           if (completion) ClientImpl::answer(queue, [completion = std::move(completion), g, err] { completion(g, err); });
                       });
}

OptError Groups::acceptJoinApplication(const std::string& groupId, const std::string& applicant) {
    auto [body, err] = d_.session.call(Op::GroupAcceptApplication, {{"gid", groupId}, {"user", applicant}});
    if (err) return err;
    notifyUpdated(storeAnswered(body, false));
    return std::nullopt;
}

// Changes nothing locally; the outcome is only the returned error.
OptError Groups::rejectJoinApplication(const std::string& groupId, const std::string& applicant,
                                       const std::string& reason) {
    return d_.session.call(Op::GroupRejectApplication, {{"gid", groupId}, {"user", applicant}, {"reason", reason}}).second;
}

std::pair<GroupPtr, OptError> Groups::acceptInvitation(const std::string& groupId) {
    auto [body, err] = d_.session.call(Op::GroupAcceptInvitation, {{"gid", groupId}});
    if (err) return {nullptr, err};
    // Stored as one of the user's own groups first, so that the list sent to the listeners next
    // contains it.
    auto group = storeAnswered(body, true);
    notifyListUpdated(groups(), std::nullopt);
    return {group, std::nullopt};
}

OptError Groups::rejectInvitation(const std::string& groupId, const std::string& inviter, const std::string& reason) {
    return d_.session.call(Op::GroupRejectInvitation, {{"gid", groupId}, {"inviter", inviter}, {"reason", reason}}).second;
}

// Shared by the ways of ending a membership; op selects the request, and reason is handed back
// unchanged to the completion.
void Groups::leave(Op op, const std::string& groupId, GroupLeaveReason reason, Client::LeaveCompletion completion,
                   kit::DispatchQueue* queue) {
    // The actor hears no "left a group" event for its own leave or dissolve:
    // its own answer says it, and the screens would react twice.
    groupCall(
        op, {{"gid", groupId}},
        [completion, reason](GroupPtr g, OptError err) {
            // The wrapper itself is never empty, so groupCall's own check passes and the caller's
            // completion has to be tested here.
            if (completion) completion(g, reason, err);
        },
        queue,
        [groupId](Groups& g, const json&) {
            // Forgotten before the list is read again, so the group is absent from what the
            // listeners receive.
            g.forgetGroup(groupId);
            g.notifyListUpdated(g.groups(), std::nullopt);
        });
}

// ---- members and settings -------------------------------------------------------

std::pair<GroupPtr, OptError> Groups::addOccupants(const std::vector<std::string>& users, const std::string& groupId,
                                                   const std::string& welcomeMessage) {
    auto [body, err] = d_.session.call(Op::GroupAdd, {{"gid", groupId}, {"users", users}, {"message", welcomeMessage}});
    if (err) return {nullptr, err};
    auto group = storeAnswered(body, false);
    notifyUpdated(group);
    return {group, std::nullopt};
}

void Groups::removeOccupants(const std::vector<std::string>& users, const std::string& groupId,
                             Client::GroupCompletion completion, kit::DispatchQueue* queue) {
    groupCall(Op::GroupRemove, {{"gid", groupId}, {"users", users}}, std::move(completion), queue,
              [](Groups& g, const json& body) { g.notifyUpdated(g.storeAnswered(body, false)); });
}

void Groups::setBlocked(const std::string& groupId, bool blocked, Client::GroupCompletion completion,
                        kit::DispatchQueue* queue) {
    // groupCall has already put the new blocked state into the shared record, so only the store is
    // left to update. Unlike the member changes, this sends no group notification.
    groupCall(blocked ? Op::GroupBlock : Op::GroupUnblock, {{"gid", groupId}}, std::move(completion), queue,
              [](Groups& g, const json& body) { g.storeGroup(wire::object(body, "group"), false); });
}

void Groups::ignorePush(const std::string& groupId, bool ignore,
                        std::function<void(std::vector<std::string>, OptError)> completion, kit::DispatchQueue* queue) {
    auto weak = d_.weak(*this);
    d_.session.request(
        Op::GroupIgnorePush, {{"gid", groupId}, {"ignore", ignore}},
        [weak, completion, queue](const json& body, const std::string&, OptError err) mutable {
            std::vector<std::string> ids;
            auto s = weak.lock();
            if (s && !err) {
                for (const auto& g : wire::array(body, "ignored"))
                    if (g.is_string()) ids.push_back(g.get<std::string>());
                // The answer's list replaces the stored one as a whole and is not merged with it.
                // On an error the stored list stays, and the completion gets an empty list with
                // the error.
                if (auto st = s->d_.store()) s->d_.storeQuietly([&] { st->setSetting("ignoredGroups", ids); });
                // The group part is optional in this answer; without the test, a record would be
                // built from an absent object.
                if (body.contains("group")) s->storeAnswered(body, false);
                s->d_.notify([ids](ChatDelegate& d) { d.ignoredGroupsChanged(ids, std::nullopt); });
            }
            if (completion) ClientImpl::answer(queue, [completion = std::move(completion), ids, err] { completion(ids, err); });
        });
}

}  // namespace im::detail
