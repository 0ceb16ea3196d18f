/*
 * Runs the life of a group between signed-in clients: creation in four styles, invitations,
 * joining, applications, removal, leaving, dissolving, blocking and muted pushes. A call made by
 * one peer shows up at another as a delegate event, which that peer's log records with its
 * arguments as strings. The tests therefore alternate between making a call, pumping with
 * waitUntil until the answer or event is in, and only then checking the log and the group records.
 * The order inside a test matters, since event counts add up over its whole run.
 */
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {
namespace {

// The helpers turn callback-style calls into ones that return a result. They use EXPECT and not
// ASSERT because gtest's ASSERT macros only compile in functions that return void, so a failed
// creation is reported here and the caller goes on with whatever pointer came back.
class ImGroupsTest : public TwoClientTest {
protected:
    GroupPtr create(Peer& owner, const std::string& subject, GroupStyle style, std::vector<std::string> invitees) {
        GroupPtr g;
        OptError err;
        bool done = false;
        // The invitation test compares this text word for word with what the invitee receives, for
        // example "alice 邀请你加入群组'G3'", so both places must change together.
        std::string welcome = owner.user + " 邀请你加入群组'" + subject + "'";
        // The second style setting, the maximum number of users, is passed as 0; the first test
        // expects such a group to report 200.
        owner.client->createGroup(subject, "简介", invitees, welcome, {style, 0}, [&](GroupPtr gr, OptError e) {
            g = gr;
            err = e;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(err);
        return g;
    }
    // Hands `start` a completion to pass on to the client and pumps until it has run. The error is
    // returned and not checked, so the same helper serves calls that must be refused. It fits
    // completions taking a group and an error; leaving and dissolving also pass a reason and are
    // awaited by hand.
    template <class F>
    std::pair<GroupPtr, OptError> await(F start) {
        std::pair<GroupPtr, OptError> out;
        bool done = false;
        start([&](GroupPtr g, OptError e) {
            out = {g, e};
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return out;
    }
    // Compares ids and not pointers, because the id often comes from a record held by a different
    // client than the list being searched.
    static bool has(const std::vector<GroupPtr>& groups, const std::string& id) {
        return std::any_of(groups.begin(), groups.end(), [&](const GroupPtr& g) { return g->groupId() == id; });
    }
};

TEST_F(ImGroupsTest, CreateEachStyleAndAnswerInvitations) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    std::vector<GroupPtr> made;
    // Each creation is awaited before the next starts, so the groups and bob's invitations come in
    // the order G0 to G3, and the last invitation is for made[3].
    for (int s = 0; s < 4; ++s) made.push_back(create(alice, "G" + std::to_string(s), GroupStyle(s), {"bob"}));
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const auto& g = made[size_t(s)];
        ASSERT_TRUE(g);
        EXPECT_EQ(int(g->styleSetting().style), s);
        EXPECT_EQ(g->styleSetting().maxUsersCount, 200);
        // Styles 0 and 1 are the private ones, 2 and 3 the public ones, so this check depends on
        // the order of the enum's values.
        EXPECT_EQ(g->isPublic(), s >= 2);
        EXPECT_EQ(g->owner(), "alice");
        EXPECT_EQ(g->occupants(), (std::vector<std::string>{"alice"}));  // invitees join when they accept
        EXPECT_EQ(g->description(), "简介");
    }
    EXPECT_EQ(alice.client->groups().size(), 4u);
    // At least one update per creation; further updates of the list are allowed, so the count is a
    // lower bound.
    EXPECT_GE(alice.log->count("groupListUpdated"), 4);
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("groupInvitationReceived") == 4; }));
    auto inv = bob.log->last("groupInvitationReceived");
    EXPECT_EQ(inv->args, (std::vector<std::string>{made[3]->groupId(), "alice", "alice 邀请你加入群组'G3'"}));

    auto [joined, err] = bob.client->acceptInvitation(made[0]->groupId());
    ASSERT_FALSE(err);
    EXPECT_EQ(joined->occupants(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_TRUE(has(bob.client->groups(), made[0]->groupId()));
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("groupUpdated") >= 1; }));
    EXPECT_EQ(made[0]->occupantsCount(), 2);  // the record alice holds was updated in place

    // This call returns its error directly, and an empty optional means success, hence
    // ASSERT_FALSE.
    ASSERT_FALSE(bob.client->rejectInvitation(made[1]->groupId(), "alice", "不去"));
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("groupInvitationRejected") == 1; }));
    EXPECT_EQ(alice.log->last("groupInvitationRejected")->args,
              (std::vector<std::string>{made[1]->groupId(), "bob", "不去"}));
}

TEST_F(ImGroupsTest, PublicGroupsJoinApplyAcceptReject) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    Peer& carol = signIn("carol");
    auto approval = create(alice, "审批", GroupStyle::PublicNeedsApproval, {});
    auto open = create(alice, "开放", GroupStyle::PublicOpenJoin, {});
    // Made only to be absent from the public list, which must hold exactly the other two.
    create(alice, "私有", GroupStyle::PrivateOwnerInvites, {});

    std::vector<GroupPtr> listed;
    bool done = false;
    carol.client->fetchPublicGroups([&](std::vector<GroupPtr> g, OptError) {
        listed = g;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(has(listed, approval->groupId()) && has(listed, open->groupId()));

    // Open groups are joined at once; the others refuse.
    auto [joined, joinErr] = await([&](auto cb) { carol.client->joinPublicGroup(open->groupId(), cb); });
    ASSERT_FALSE(joinErr);
    EXPECT_TRUE(has(carol.client->groups(), open->groupId()));
    auto [no, refused] = await([&](auto cb) { carol.client->joinPublicGroup(approval->groupId(), cb); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 403);

    // Applications: accepted for carol, rejected for bob.
    auto [applied, applyErr] = await([&](auto cb) { carol.client->applyJoinPublicGroup(approval->groupId(), "审批", "让我进", cb); });
    ASSERT_FALSE(applyErr);
    await([&](auto cb) { bob.client->applyJoinPublicGroup(approval->groupId(), "审批", "", cb); });
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("joinApplicationReceived") == 2; }));
    bool sawCarol = false;
    // The two applications come from different clients, so no order is assumed: carol's is found
    // by the applicant's name, the third argument. The arguments are group id, subject, applicant
    // and reason.
    for (const auto& e : alice.log->entries)
        if (e.name == "joinApplicationReceived" && e.args[2] == "carol") {
            sawCarol = true;
            EXPECT_EQ(e.args, (std::vector<std::string>{approval->groupId(), "审批", "carol", "让我进"}));
        }
    EXPECT_TRUE(sawCarol);
    ASSERT_FALSE(alice.client->acceptJoinApplication(approval->groupId(), "carol", "审批"));
    ASSERT_FALSE(alice.client->rejectJoinApplication(approval->groupId(), "bob", "审批", "被拒绝加入群组'审批'"));
    ASSERT_TRUE(waitUntil([&] { return carol.log->count("joinApplicationAccepted") == 1; }));
    EXPECT_EQ(carol.log->last("joinApplicationAccepted")->args, (std::vector<std::string>{approval->groupId(), "审批"}));
    // Carol's event and her list of groups are awaited separately, so the test does not depend on
    // which of them changes first.
    ASSERT_TRUE(waitUntil([&] { return has(carol.client->groups(), approval->groupId()); }));
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("joinApplicationRejected") == 1; }));
    EXPECT_EQ(bob.log->last("joinApplicationRejected")->args[2], "被拒绝加入群组'审批'");
    // A second decision on the same application finds nothing.
    auto again = alice.client->acceptJoinApplication(approval->groupId(), "carol", "审批");
    ASSERT_TRUE(again);
}

TEST_F(ImGroupsTest, MembersAddedRemovedLeavingAndDissolving) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    Peer& carol = signIn("carol");
    auto g = create(alice, "团队", GroupStyle::PrivateOwnerInvites, {"bob"});
    // Bob's client must have the invitation before he accepts it; the same wait comes before
    // carol's acceptance below.
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("groupInvitationReceived") == 1; }));
    ASSERT_FALSE(bob.client->acceptInvitation(g->groupId()).second);

    // Adding members blocks its caller; the screens call it on a global queue.
    std::optional<std::pair<GroupPtr, OptError>> added;
    // The client and the id are captured by value for the work on the other thread. The result
    // goes back through the main queue, so `added` is written on the same thread that reads it in
    // waitUntil, and `r` is copied because the outer block may have ended by then.
    kit::globalQueue().async([&, client = alice.client, id = g->groupId()] {
        auto r = client->addOccupants({"carol"}, id, "alice 邀请你加入群组'团队'");
        kit::mainQueue().async([&, r] { added = r; });
    });
    ASSERT_TRUE(waitUntil([&] { return added.has_value(); }));
    ASSERT_FALSE(added->second);
    ASSERT_TRUE(waitUntil([&] { return carol.log->count("groupInvitationReceived") == 1; }));
    ASSERT_FALSE(carol.client->acceptInvitation(g->groupId()).second);
    // `g` is the record alice got at creation; it grows in place to alice, bob and carol.
    ASSERT_TRUE(waitUntil([&] { return g->occupantsCount() == 3; }));

    // Only the owner removes; the removed member is told why.
    auto [notOwner, refused] = await([&](auto cb) { bob.client->removeOccupants({"carol"}, g->groupId(), cb); });
    ASSERT_TRUE(refused);
    auto [afterRemoval, removeErr] = await([&](auto cb) { alice.client->removeOccupants({"bob"}, g->groupId(), cb); });
    ASSERT_FALSE(removeErr);
    EXPECT_EQ(afterRemoval->occupants(), (std::vector<std::string>{"alice", "carol"}));
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("leftGroup") == 1; }));
    auto left = bob.log->last("leftGroup");
    // The second argument is the leave reason as a number: "1" here for a removal, "2" further
    // down for a dissolved group.
    EXPECT_EQ(left->args, (std::vector<std::string>{g->groupId(), "1", "团队"}));
    EXPECT_FALSE(has(bob.client->groups(), g->groupId()));
    ASSERT_TRUE(waitUntil([&] { return carol.log->count("groupUpdated") >= 1; }));

    // Group messages reach the members with the sender's name.
    alice.client->sendMessage([&] {
        auto m = Message::create(g->groupId(), {std::make_shared<TextBody>("大家好")});
        // The recipient given to create is just an id, so this flag marks the message as one for a
        // group and must be set before sending.
        m->setIsGroup(true);
        return m;
    }());
    ASSERT_TRUE(waitUntil([&] { return carol.log->received.size() == 1; }));
    EXPECT_EQ(carol.log->received[0]->groupSenderName(), "alice");
    EXPECT_EQ(carol.log->received[0]->conversationChatter(), g->groupId());
    EXPECT_TRUE(carol.log->received[0]->isGroup());

    // Leaving: the one who leaves hears no "left a group" event.
    GroupLeaveReason reason{};
    bool leftDone = false;
    carol.client->leaveGroup(g->groupId(), [&](GroupPtr, GroupLeaveReason r, OptError e) {
        EXPECT_FALSE(e);
        reason = r;
        leftDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return leftDone; }));
    EXPECT_EQ(reason, GroupLeaveReason::LeftByUser);
    // That an event did not come cannot be waited for. The sentinel between alice and carol is let
    // through first, so that an event sent earlier would already be in carol's log when the count
    // is read.
    sentinel(alice, carol);
    EXPECT_EQ(carol.log->count("leftGroup"), 0);
    EXPECT_FALSE(has(carol.client->groups(), g->groupId()));

    // Dissolving tells the others, not the owner.
    auto g2 = create(alice, "临时", GroupStyle::PublicOpenJoin, {});
    await([&](auto cb) { bob.client->joinPublicGroup(g2->groupId(), cb); });
    bool dissolved = false;
    alice.client->dissolveGroup(g2->groupId(), [&](GroupPtr, GroupLeaveReason r, OptError e) {
        EXPECT_FALSE(e);
        EXPECT_EQ(r, GroupLeaveReason::Dissolved);
        dissolved = true;
    });
    ASSERT_TRUE(waitUntil([&] { return dissolved; }));
    // Two in all: bob's log still holds his removal from the first group, and the dissolved one
    // adds the second.
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("leftGroup") == 2; }));
    EXPECT_EQ(bob.log->last("leftGroup")->args[1], "2");
    EXPECT_EQ(alice.log->count("leftGroup"), 0);
    EXPECT_FALSE(has(alice.client->groups(), g2->groupId()));
}

TEST_F(ImGroupsTest, BlockingAndIgnoringPushes) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto g = create(alice, "通知", GroupStyle::PublicOpenJoin, {});
    await([&](auto cb) { bob.client->joinPublicGroup(g->groupId(), cb); });

    auto [blocked, err] = await([&](auto cb) { bob.client->blockGroup(g->groupId(), cb); });
    ASSERT_FALSE(err);
    EXPECT_TRUE(blocked->isBlocked());
    auto toGroup = [&](const std::string& text) {
        auto m = Message::create(g->groupId(), {std::make_shared<TextBody>(text)});
        m->setIsGroup(true);
        return m;
    };
    alice.client->sendMessage(toGroup("one"));
    // Waiting until "one" counts as sent puts it ahead of the sentinel, so the empty inbox checked
    // next shows that the block held it back and not that it was still on its way.
    ASSERT_TRUE(waitUntil([&] { return alice.log->count("messageSent") == 1; }));
    sentinel(alice, bob);
    EXPECT_EQ(bob.log->received.size(), 0u);
    auto [unblocked, err2] = await([&](auto cb) { bob.client->unblockGroup(g->groupId(), cb); });
    ASSERT_FALSE(err2);
    EXPECT_FALSE(unblocked->isBlocked());
    alice.client->sendMessage(toGroup("two"));
    ASSERT_TRUE(waitUntil([&] { return bob.log->received.size() == 1; }));

    std::vector<std::string> ignored;
    bool done = false;
    bob.client->ignoreGroupPushNotification(g->groupId(), true, [&](std::vector<std::string> ids, OptError e) {
        EXPECT_FALSE(e);
        ignored = ids;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(ignored, (std::vector<std::string>{g->groupId()}));
    EXPECT_EQ(bob.client->ignoredGroupIds(), ignored);
    // Read through the pointer returned by the earlier unblock call, so the new setting must reach
    // a record the caller already holds.
    EXPECT_FALSE(unblocked->isPushNotificationEnabled());

    auto [info, infoErr] = await([&](auto cb) { alice.client->fetchGroupInfo(g->groupId(), cb); });
    ASSERT_FALSE(infoErr);
    EXPECT_EQ(info->occupants(), (std::vector<std::string>{"alice", "bob"}));
    // An id that no group has gives an error together with a null group, so callers must check
    // before using the pointer.
    auto [none, missing] = await([&](auto cb) { alice.client->fetchGroupInfo("999999", cb); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(none, nullptr);
    // A group made from an id alone needs no client; its subject is empty, not an error.
    EXPECT_EQ(Group::fromId("42")->groupId(), "42");
    EXPECT_EQ(Group::fromId("42")->subject(), "");
}

}  // namespace
}  // namespace im::test
