// Groups: creating, joining by invitation, application or at once, members
// removed or leaving, dissolving, and the member's own block and push setting.
#include <algorithm>

#include "sim/messaging/MessagingOps.h"
#include "sim/messaging/RequestFields.h"

namespace sim::messaging {

using json = nlohmann::json;

namespace {
// Runs the life of a group, from creation through joining and leaving to its end. A handler checks
// the caller's right, changes the store and then emits events, mostly answering with the group as
// the caller now sees it. Handlers for an existing group read c.group, which must be set before
// they run; groupCreate and the two listings do without it. Membership begins in store_.admit,
// whichever way a user came in, and the size limit is tested there and then, not when inviting or
// applying.
constexpr int kDefaultMaxUsers = 200;
// Why a user left a group ("group.left").
constexpr int kReasonRemoved = 1;
// Sent by groupDissolve to the members other than the owner. Someone who leaves through groupLeave
// gets no such event, as the reply holds the group.
constexpr int kReasonDissolved = 2;
}  // namespace

// Returns a copy of the row, so later changes in the store do not show in it.
GroupRow Ops::groupNamed(const json& req) {
    std::optional<GroupRow> g = store_.group(groupIdField(req));
    if (!g) fail(kNotFound, "no such group");
    return *g;
}

// The result depends on the viewer: pushEnabled and blocked are forUser's own settings. Everything
// is read anew, so a call after a change shows the new state, and a call after the group is
// dropped fails with kNotFound.
json Ops::groupJson(const std::string& gid, const std::string& forUser) {
    std::optional<GroupRow> g = store_.group(gid);
    if (!g) fail(kNotFound, "no such group");
    auto mem = store_.members(gid);
    return {{"id", gid},
            {"subject", g->subject},
            {"description", g->description},
            {"owner", g->owner},
            {"members", mem},
            {"count", mem.size()},
            {"public", g->style >= 2},
            {"style", g->style},
            {"max", g->maxUsers},
            {"pushEnabled", !store_.pushIgnored(forUser, gid)},
            {"blocked", store_.groupBlocked(gid, forUser)}};
}

// Call it after the store has changed, since both the receivers and the group they see are read
// here. The JSON is built per member because it holds that member's settings. `except` is someone
// who learns of the change another way, such as by the reply.
void Ops::notifyMembers(Effects& fx, const std::string& gid, const std::string& except) {
    for (const auto& m : store_.members(gid))
        if (m != except) fx.emit(m, Event::GroupUpdated, {{"group", groupJson(gid, m)}});
}

// Invites those of `users` who have an account and are not members yet.
void Ops::inviteAll(Call& c, const GroupRow& g, const std::vector<std::string>& users, const std::string& message) {
    // Names that are members already or have no account are passed over without an error. Inside
    // groupCreate this joins the transaction already open.
    store_.transaction([&] {
        for (const auto& inv : users) {
            if (store_.isMember(g.gid, inv) || !store_.hasAccount(inv)) continue;
            store_.invite(g.gid, inv, c.user, message);
            c.fx.emit(inv, Event::GroupInvitation,
                      {{"gid", g.gid}, {"subject", g.subject}, {"inviter", c.user}, {"message", message}});
        }
    });
}

// The owner counts too, and open invitations do not: with maxUsers 200, the group is full at 200
// members and takes one more at 199.
bool Ops::isFull(const GroupRow& g) { return int64_t(store_.members(g.gid).size()) >= g.maxUsers; }

void Ops::requireMember(Call& c) {
    if (!store_.isMember(c.group->gid, c.user)) fail(kForbidden, "not a member of the group");
}

json Ops::groupsMine(Call& c) {
    json list = json::array();
    for (const auto& gid : store_.groupsOf(c.user)) list.push_back(groupJson(gid, c.user));
    return {{"groups", list}};
}

json Ops::groupsPublic(Call& c) {
    json list = json::array();
    // The caller need not be a member of these groups; the settings shown are still the caller's.
    for (const auto& gid : store_.publicGroups()) list.push_back(groupJson(gid, c.user));
    return {{"groups", list}};
}

json Ops::groupCreate(Call& c) {
    GroupRow g;
    g.owner = c.user;
    g.subject = textField(c.req, "subject", 256, true, false);
    g.description = optText(c.req, "description", 2048);
    auto invitees = userList(c.req, "invitees", 500);
    std::string message = optText(c.req, "message", 1024);
    g.style = intField(c.req, "style", 0, 3);
    g.maxUsers = optInt(c.req, "max", 0, 5000, 0);
    // A missing max arrives as 0 and becomes 200. An explicit 1 is refused below, since the owner
    // alone would fill the group; 2 to 5000 stand as given.
    if (g.maxUsers == 0) g.maxUsers = kDefaultMaxUsers;
    if (g.maxUsers < 2) fail(kBadRequest, "field 'max' is out of range");
    // Creation is all or nothing. The id has to be set first, as the row, the owner's membership
    // and the invitations all use g.gid.
    store_.transaction([&] {
        g.gid = store_.nextGroupId();
        store_.addGroup(g, nowMs());
        store_.admit(g.gid, c.user);
        inviteAll(c, g, invitees, message);
    });
    c.fx.emit(c.user, Event::GroupsChanged);
    return {{"group", groupJson(g.gid, c.user)}};
}

json Ops::groupInfo(Call& c) { return groupReply(c); }

json Ops::groupJoin(Call& c) {
    const GroupRow& g = *c.group;
    if (g.style != 3) fail(kForbidden, "the group does not take members without approval");
    // Joining again is no error: a member skips the size test and the notices and just gets the
    // group back.
    if (!store_.isMember(g.gid, c.user)) {
        if (isFull(g)) fail(kForbidden, "the group is full");
        store_.admit(g.gid, c.user);
        notifyMembers(c.fx, g.gid, c.user);
    }
    return groupReply(c);
}

json Ops::groupApply(Call& c) {
    const GroupRow& g = *c.group;
    std::string message = optText(c.req, "message", 1024);
    if (g.style != 2) fail(kForbidden, "the group takes no applications");
    if (store_.isMember(g.gid, c.user)) fail(kConflict, "already a member");
    // The application waits in the store until the owner decides; the applicant is not a member
    // yet.
    store_.putApplication(g.gid, c.user, message);
    c.fx.emit(g.owner, Event::GroupApplication,
              {{"gid", g.gid}, {"subject", g.subject}, {"applicant", c.user}, {"reason", message}});
    return json::object();
}

// "user" of an application op: who applied to the caller's group.
std::string Ops::applicant(Call& c) {
    std::string who = userField(c.req, "user");
    // Tested before the lookup, so a caller who is not the owner cannot find out whether somebody
    // applied.
    if (c.user != c.group->owner) fail(kForbidden, "only the owner decides on applications");
    if (!store_.hasApplication(c.group->gid, who)) fail(kNotFound, "no such application");
    return who;
}

json Ops::groupAcceptApplication(Call& c) {
    const GroupRow& g = *c.group;
    std::string who = applicant(c);
    // Failing here leaves the application in place, so the owner can accept it once there is room.
    if (isFull(g)) fail(kForbidden, "the group is full");
    store_.admit(g.gid, who);
    c.fx.emit(who, Event::GroupApplicationAccepted, {{"gid", g.gid}, {"subject", g.subject}});
    // The newcomer is left out, having just got its own event; the owner gets this update as well
    // as the reply.
    notifyMembers(c.fx, g.gid, who);
    return groupReply(c);
}

json Ops::groupRejectApplication(Call& c) {
    const GroupRow& g = *c.group;
    std::string who = applicant(c);
    // Read before the application is dropped, so a reason that is refused leaves it open.
    std::string reason = optText(c.req, "reason", 1024);
    store_.dropApplication(g.gid, who);
    c.fx.emit(who, Event::GroupApplicationRejected, {{"gid", g.gid}, {"subject", g.subject}, {"reason", reason}});
    return groupReply(c);
}

// Who invited the caller to the group.
std::string Ops::inviterOf(Call& c) {
    std::optional<std::string> inviter = store_.inviter(c.group->gid, c.user);
    if (!inviter) fail(kNotFound, "no such invitation");
    return *inviter;
}

json Ops::groupAcceptInvitation(Call& c) {
    const GroupRow& g = *c.group;
    // Called for its check alone: it fails when the caller has no invitation.
    inviterOf(c);
    if (isFull(g)) fail(kForbidden, "the group is full");
    store_.admit(g.gid, c.user);
    notifyMembers(c.fx, g.gid, c.user);
    c.fx.emit(c.user, Event::GroupsChanged);
    return groupReply(c);
}

json Ops::groupRejectInvitation(Call& c) {
    const GroupRow& g = *c.group;
    // Has to be fetched before dropInvitation removes it. The answer goes to whoever invited, who
    // need not be the owner in a group of style 1.
    std::string inviter = inviterOf(c);
    std::string reason = optText(c.req, "reason", 1024);
    store_.dropInvitation(g.gid, c.user);
    c.fx.emit(inviter, Event::GroupInvitationRejected, {{"gid", g.gid}, {"invitee", c.user}, {"reason", reason}});
    return groupReply(c);
}

json Ops::groupAdd(Call& c) {
    const GroupRow& g = *c.group;
    auto users = userList(c.req, "users", 500);
    std::string message = optText(c.req, "message", 1024);
    requireMember(c);
    // The owner may invite in any style, other members in style 1 alone. A plain member of a style
    // 2 group is refused, for instance.
    if (c.user != g.owner && g.style != 1) fail(kForbidden, "only the owner may invite");
    inviteAll(c, g, users, message);
    return groupReply(c);
}

json Ops::groupRemove(Call& c) {
    const GroupRow& g = *c.group;
    auto users = userList(c.req, "users", 500);
    if (c.user != g.owner) fail(kForbidden, "only the owner removes members");
    // One mention of the owner refuses the whole list before anybody is removed.
    if (std::find(users.begin(), users.end(), g.owner) != users.end()) fail(kForbidden, "the owner cannot be removed");
    std::vector<std::string> removed;
    // removeMember returns false for names that were not members, so `removed` holds just those
    // who really left, and they alone get the event.
    store_.transaction([&] {
        for (const auto& u : users)
            if (store_.removeMember(g.gid, u)) removed.push_back(u);
    });
    // Built after the removal, so the member list sent to those removed no longer names them. They
    // share one copy, made for no particular user.
    json shell = groupJson(g.gid, "");
    for (const auto& u : removed) c.fx.emit(u, Event::GroupLeft, {{"group", shell}, {"reason", kReasonRemoved}});
    if (!removed.empty()) notifyMembers(c.fx, g.gid, c.user);
    return groupReply(c);
}

json Ops::groupLeave(Call& c) {
    const GroupRow& g = *c.group;
    requireMember(c);
    if (c.user == g.owner) fail(kForbidden, "the owner cannot leave; dissolve the group instead");
    // Taken while the caller is still a member, so the reply lists the caller and the settings
    // that leave may clear.
    json before = groupJson(g.gid, c.user);
    store_.leave(g.gid, c.user);
    notifyMembers(c.fx, g.gid, c.user);
    return {{"group", before}};
}

json Ops::groupDissolve(Call& c) {
    const GroupRow& g = *c.group;
    if (c.user != g.owner) fail(kForbidden, "only the owner dissolves the group");
    // The JSON and the member list must both be read before dropGroup: afterwards groupJson would
    // fail and nobody would be left to notify. The reply uses this copy for the same reason.
    json before = groupJson(g.gid, c.user);
    auto members = store_.members(g.gid);
    store_.dropGroup(g.gid);
    for (const auto& m : members)
        if (m != c.user) c.fx.emit(m, Event::GroupLeft, {{"group", before}, {"reason", kReasonDissolved}});
    return {{"group", before}};
}

json Ops::groupBlock(Call& c) {
    requireMember(c);
    // The block takes effect in recipients, which leaves out members who have set it.
    if (c.user == c.group->owner) fail(kForbidden, "the owner cannot block the group");
    store_.setGroupBlocked(c.group->gid, c.user, true);
    return groupReply(c);
}

json Ops::groupUnblock(Call& c) {
    requireMember(c);
    store_.setGroupBlocked(c.group->gid, c.user, false);
    return groupReply(c);
}

json Ops::groupIgnorePush(Call& c) {
    bool ignore = boolField(c.req, "ignore");
    requireMember(c);
    // Unlike a block, this does not stop messages: recipients does not look at it, and it shows as
    // pushEnabled in groupJson.
    store_.setPushIgnored(c.user, c.group->gid, ignore);
    return {{"ignored", store_.pushIgnoredGroups(c.user)}, {"group", groupJson(c.group->gid, c.user)}};
}

}  // namespace sim::messaging
