// Client: groups.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/im/Client.h"
#include "platform/im/Connection.h"
#include "platform/im/LocalStore.h"
#include "platform/im/WireJson.h"

namespace im {

using json = nlohmann::json;

namespace {
// Gives an empty string for a missing, null or non-string field, so a caller cannot tell these
// from text that was really empty. It does not throw on a wrong type.
std::string text(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

// Turns a group's JSON into the one live Group object for its id, so that everyone already holding
// that group sees the new values. The fields start from their defaults on each call: one missing
// from the JSON is not carried over from the object's earlier state. JSON that is not an object
// leaves them all at their defaults.
GroupPtr Client::groupFromJson(const json& g) {
    Group::Fields f;
    if (g.is_object()) {
        f.id = text(g, "id");
        f.subject = text(g, "subject");
        f.description = text(g, "description");
        f.owner = text(g, "owner");
        if (g.contains("members") && g["members"].is_array())
            for (const auto& m : g["members"])
                if (m.is_string()) f.occupants.push_back(m.get<std::string>());
        // Without a count from the server, the number of listed members stands in: three members
        // and no count give 3, while a count of 50 with three members listed stays 50.
        f.count = int(wire::integer(g, "count", int64_t(f.occupants.size()), 0));
        // Brought into 0..3 before the cast, so that GroupStyle never gets a number outside that
        // range: 7 becomes 3, and a missing style is 0.
        int style = int(std::clamp<int64_t>(wire::integer(g, "style", 0), 0, 3));
        f.setting.style = GroupStyle(style);
        f.setting.maxUsersCount = int(wire::integer(g, "max", 0, 0));
        // An explicit boolean wins; otherwise the style decides. Style 2 with no "public" field is
        // public, style 1 is not, and style 3 with "public" false is not.
        f.isPublic = g.contains("public") && g["public"].is_boolean() ? g["public"].get<bool>() : style >= 2;
        // The two flags default in opposite directions: push is on unless the server sends false,
        // and blocked is off unless the server sends true.
        f.pushEnabled = !g.contains("pushEnabled") || !g["pushEnabled"].is_boolean() || g["pushEnabled"].get<bool>();
        f.blocked = g.contains("blocked") && g["blocked"].is_boolean() && g["blocked"].get<bool>();
    }
    GroupPtr group;
    {
        // Looking up and creating happen under one lock, so two threads reading the same id at
        // once end up with the same object.
        std::lock_guard<std::mutex> l(mu_);
        // The map holds weak references and does not keep a group alive. For an id not seen
        // before, [] makes an empty slot; that slot, like one whose group has since been
        // destroyed, fails to lock and gets a new object.
        auto& slot = liveGroups_[f.id];
        group = slot.lock();
        if (!group) {
            group = std::make_shared<Group>();
            slot = group;
        }
    }
    // Done after mu_ is released, so the client's lock is not held while the group is updated.
    group->setFields(f);
    return group;
}

// Reads the stored records and passes each through groupFromJson, so the result shares its objects
// with groups handed out earlier. Without a store the list is empty.
std::vector<GroupPtr> Client::groups() const {
    auto st = store();
    std::vector<GroupPtr> out;
    if (!st) return out;
    // groupFromJson changes the map of live groups and so is not const; the cast lets this const
    // function call it. shared_from_this needs the client to be owned by a shared_ptr.
    auto self = std::const_pointer_cast<Client>(shared_from_this());
    for (const auto& g : st->groups()) out.push_back(self->groupFromJson(g));
    return out;
}

// Takes the complete list of the user's groups. Entries without a string id are skipped: of {"id":
// "7"}, {"subject": "x"} and 5, only the first is kept.
void Client::storeMyGroups(const json& list) {
    std::vector<json> groups;
    if (list.is_array())
        for (const auto& g : list)
            if (g.is_object() && g.contains("id") && g["id"].is_string()) groups.push_back(g);
    if (auto st = store()) storeQuietly([&] { st->replaceGroups(groups); });
    // The returned groups are not needed: the call is made to update the live objects the
    // application may already hold.
    for (const auto& g : groups) groupFromJson(g);
}

// mine is true where the user has just become a member (creating, joining, accepting an
// invitation) and false where a record is only brought up to date, possibly for a group the user
// is not in. Records without a string id are ignored.
void Client::storeGroup(const json& g, bool mine) {
    if (!g.is_object() || !g.contains("id") || !g["id"].is_string()) return;
    if (auto st = store()) storeQuietly([&] {
        if (mine) st->addGroup(g);
        else st->saveGroup(g);
    });
}

// Removes only the stored record; a Group object still held elsewhere stays usable.
void Client::forgetGroup(const std::string& id) {
    if (auto st = store()) storeQuietly([&] { st->removeGroup(id); });
}

void Client::fetchMyGroups(GroupsCompletion completion, kit::DispatchQueue* queue) {
    // The request does not keep the client alive. If the client is gone when the answer comes, the
    // completion still runs, but nothing is stored or notified.
    auto weak = weak_from_this();
    request({{"op", "groups.mine"}}, {}, [weak, completion, queue](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        std::vector<GroupPtr> groups;
        if (s) {
            // Stored before groups() reads the list back. After a failure nothing is stored and
            // the read gives the list as it was.
            if (!err) s->storeMyGroups(wire::array(body, "groups"));
            groups = s->groups();
            s->notify([groups, err](ChatDelegate& d) { d.groupListUpdated(groups, err); });
        }
        // On failure the two audiences get different lists: the delegates above hear the error
        // with the local list, while the completion gets the error with an empty one.
        if (completion) answer(queue, [completion, groups, err] { completion(err ? std::vector<GroupPtr>{} : groups, err); });
    });
}

// Public groups are neither stored nor announced: groups() returns what is in the store, so
// storing them would list them as the user's own. Live objects with the same ids are still
// updated.
void Client::fetchPublicGroups(GroupsCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    request({{"op", "groups.public"}}, {}, [weak, completion, queue](const json& body, const std::string&, OptError err) {
        std::vector<GroupPtr> groups;
        auto s = weak.lock();
        if (s && !err)
            for (const auto& g : wire::array(body, "groups")) groups.push_back(s->groupFromJson(g));
        if (completion) answer(queue, [completion, groups, err] { completion(groups, err); });
    });
}

// The common path of the asynchronous group operations. On success it builds the group from the
// answer, then runs after, which updates the store and notifies, and only then posts the
// completion, so the caller finds the local state already changed. On failure after is skipped and
// the completion gets a null group with the error.
void Client::groupCall(const std::string& op, json req, GroupCompletion completion, kit::DispatchQueue* queue,
                       std::function<void(const json&)> after) {
    req["op"] = op;
    auto weak = weak_from_this();
    request(std::move(req), {}, [weak, completion, queue, after](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        GroupPtr group;
        if (s && !err) {
            // An answer may carry no group; the completion then gets a null group without an
            // error.
            if (body.contains("group") && wire::object(body, "group").is_object()) group = s->groupFromJson(wire::object(body, "group"));
            if (after) after(body);
        }
        // A client destroyed in the meantime is reported as not signed in, so that the caller does
        // not take the null group for a success.
        if (!s && !err) err = Error{kErrorNotSignedIn, "未登录"};
        if (completion) answer(queue, [completion, group, err] { completion(group, err); });
    });
}

void Client::fetchGroupInfo(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    groupCall("group.info", {{"gid", groupId}}, std::move(completion), queue, [weak](const json& body) {
        auto s = weak.lock();
        if (!s) return;
        // Saved with false, because information can be asked for about a group the user does not
        // belong to.
        s->storeGroup(wire::object(body, "group"), false);
        // groupCall still holds the group it built from the same answer, so this yields that same
        // object and not a second one.
        auto group = s->groupFromJson(wire::object(body, "group"));
        s->notify([group](ChatDelegate& d) { d.groupUpdated(group, std::nullopt); });
    });
}

void Client::createGroup(const std::string& subject, const std::string& description,
                         const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                         GroupStyleSetting setting, GroupCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    // The style travels as its number, and a negative maximum is sent as 0.
    json req = {{"subject", subject},
                {"description", description},
                {"invitees", invitees},
                {"message", welcomeMessage},
                {"style", int(setting.style)},
                {"max", std::max(0, setting.maxUsersCount)}};
    groupCall("group.create", std::move(req), std::move(completion), queue, [weak](const json& body) {
        auto s = weak.lock();
        if (!s) return;
        // The creator is a member, so the group is added to the user's own. This comes before
        // groups() below, so the announced list contains it.
        s->storeGroup(wire::object(body, "group"), true);
        auto groups = s->groups();
        s->notify([groups](ChatDelegate& d) { d.groupListUpdated(groups, std::nullopt); });
    });
}

void Client::joinPublicGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    groupCall("group.join", {{"gid", groupId}}, std::move(completion), queue, [weak](const json& body) {
        auto s = weak.lock();
        if (!s) return;
        // Joining takes effect at once, unlike applying, so the group is added to the user's own
        // before the list is read back.
        s->storeGroup(wire::object(body, "group"), true);
        auto groups = s->groups();
        s->notify([groups](ChatDelegate& d) { d.groupListUpdated(groups, std::nullopt); });
    });
}

// An application does not make the user a member, so nothing is stored and no delegate is told.
// The callback does not use the client and therefore holds no reference to it.
void Client::applyJoinPublicGroup(const std::string& groupId, const std::string& groupName, const std::string& message,
                                  GroupCompletion completion, kit::DispatchQueue* queue) {
    request({{"op", "group.apply"}, {"gid", groupId}, {"message", message}}, {},
            [groupId, groupName, completion, queue](const json&, const std::string&, OptError err) {
                GroupPtr g;
                if (!err) {
                    g = Group::fromId(groupId);
                    // The answer's body is not read: the group handed back is made from the id and
                    // the name the caller passed in. The fields are read, changed and set again so
                    // that the others keep their values.
                    auto f = g->fields();
                    f.subject = groupName;
                    g->setFields(f);
                }
                if (completion) answer(queue, [completion, g, err] { completion(g, err); });
            });
}

// Blocks until the server answers. On failure it returns before the store or the delegates are
// touched. The group's subject is accepted but not sent.
OptError Client::acceptJoinApplication(const std::string& groupId, const std::string& applicant, const std::string&) {
    auto [body, err] = call({{"op", "group.acceptApplication"}, {"gid", groupId}, {"user", applicant}});
    if (err) return err;
    storeGroup(wire::object(body, "group"), false);
    auto group = groupFromJson(wire::object(body, "group"));
    notify([group](ChatDelegate& d) { d.groupUpdated(group, std::nullopt); });
    return std::nullopt;
}

// Only the error matters: a rejected applicant was never a member, so there is no local record to
// change.
OptError Client::rejectJoinApplication(const std::string& groupId, const std::string& applicant, const std::string&,
                                       const std::string& reason) {
    return call({{"op", "group.rejectApplication"}, {"gid", groupId}, {"user", applicant}, {"reason", reason}}).second;
}

std::pair<GroupPtr, OptError> Client::acceptInvitation(const std::string& groupId) {
    auto [body, err] = call({{"op", "group.acceptInvitation"}, {"gid", groupId}});
    if (err) return {nullptr, err};
    // The user is now a member, hence true; stored before the list is read for the delegates.
    storeGroup(wire::object(body, "group"), true);
    auto group = groupFromJson(wire::object(body, "group"));
    auto groups = this->groups();
    notify([groups](ChatDelegate& d) { d.groupListUpdated(groups, std::nullopt); });
    return {group, std::nullopt};
}

// Declining leaves the user outside the group, so nothing is stored or announced.
OptError Client::rejectInvitation(const std::string& groupId, const std::string& inviter, const std::string& reason) {
    return call({{"op", "group.rejectInvitation"}, {"gid", groupId}, {"inviter", inviter}, {"reason", reason}}).second;
}

// Invited users join only when they accept, so the returned group, which is as the server
// describes it, need not list them yet.
std::pair<GroupPtr, OptError> Client::addOccupants(const std::vector<std::string>& users, const std::string& groupId,
                                                   const std::string& welcomeMessage) {
    auto [body, err] = call({{"op", "group.add"}, {"gid", groupId}, {"users", users}, {"message", welcomeMessage}});
    if (err) return {nullptr, err};
    storeGroup(wire::object(body, "group"), false);
    auto group = groupFromJson(wire::object(body, "group"));
    notify([group](ChatDelegate& d) { d.groupUpdated(group, std::nullopt); });
    return {group, std::nullopt};
}

// Unlike addOccupants this does not block. All the users go in one request, and the group from the
// answer is stored and announced once.
void Client::removeOccupants(const std::vector<std::string>& users, const std::string& groupId,
                             GroupCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    groupCall("group.remove", {{"gid", groupId}, {"users", users}}, std::move(completion), queue, [weak](const json& body) {
        auto s = weak.lock();
        if (!s) return;
        s->storeGroup(wire::object(body, "group"), false);
        auto group = s->groupFromJson(wire::object(body, "group"));
        s->notify([group](ChatDelegate& d) { d.groupUpdated(group, std::nullopt); });
    });
}

// Shared by leaving and dissolving, which differ only in the operation's name and the reason
// reported back.
void Client::leaveCall(const std::string& op, const std::string& groupId, GroupLeaveReason reason,
                       LeaveCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    // The actor hears no "left a group" event for its own leave or dissolve:
    // its own answer says it, and the screens would react twice.
    groupCall(op, {{"gid", groupId}},
              [completion, reason](GroupPtr g, OptError err) {
                  // Adapts the answer by adding the reason. groupCall sees this wrapper and not
                  // the caller's completion, so the check for an empty one has to be made here.
                  // The reason is passed on failure too, so the caller must look at the error
                  // first.
                  if (completion) completion(g, reason, err);
              },
              queue, [weak, groupId](const json&) {
                  auto s = weak.lock();
                  if (!s) return;
                  // Forgotten before groups() is read, so that the announced list no longer holds
                  // the group.
                  s->forgetGroup(groupId);
                  auto groups = s->groups();
                  s->notify([groups](ChatDelegate& d) { d.groupListUpdated(groups, std::nullopt); });
              });
}

void Client::leaveGroup(const std::string& groupId, LeaveCompletion completion, kit::DispatchQueue* queue) {
    leaveCall("group.leave", groupId, GroupLeaveReason::LeftByUser, std::move(completion), queue);
}

void Client::dissolveGroup(const std::string& groupId, LeaveCompletion completion, kit::DispatchQueue* queue) {
    leaveCall("group.dissolve", groupId, GroupLeaveReason::Dissolved, std::move(completion), queue);
}

// Only the store is updated here: groupCall has already refreshed the live object from the answer,
// and no delegate event is raised.
void Client::blockGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    groupCall("group.block", {{"gid", groupId}}, std::move(completion), queue, [weak](const json& body) {
        if (auto s = weak.lock()) s->storeGroup(wire::object(body, "group"), false);
    });
}

void Client::unblockGroup(const std::string& groupId, GroupCompletion completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    groupCall("group.unblock", {{"gid", groupId}}, std::move(completion), queue, [weak](const json& body) {
        if (auto s = weak.lock()) s->storeGroup(wire::object(body, "group"), false);
    });
}

// The answer holds the whole list of ignored groups, not just the one changed, and that list
// replaces the stored setting. Delegates are told on success only; after a failure the completion
// gets the error with an empty list.
void Client::ignoreGroupPushNotification(const std::string& groupId, bool ignore,
                                         std::function<void(std::vector<std::string>, OptError)> completion,
                                         kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    request({{"op", "group.ignorePush"}, {"gid", groupId}, {"ignore", ignore}}, {},
            [weak, completion, queue](const json& body, const std::string&, OptError err) {
                std::vector<std::string> ids;
                auto s = weak.lock();
                if (s && !err) {
                    for (const auto& g : wire::array(body, "ignored"))
                        if (g.is_string()) ids.push_back(g.get<std::string>());
                    if (auto st = s->store()) s->storeQuietly([&] { st->setSetting("ignoredGroups", ids); });
                    if (body.contains("group")) {
                        s->storeGroup(wire::object(body, "group"), false);
                        // The result is dropped on purpose: the call updates the live object, so a
                        // group the application holds shows its new push state.
                        s->groupFromJson(wire::object(body, "group"));
                    }
                    s->notify([ids](ChatDelegate& d) { d.ignoredGroupsChanged(ids, std::nullopt); });
                }
                if (completion) answer(queue, [completion, ids, err] { completion(ids, err); });
            });
}

}  // namespace im
