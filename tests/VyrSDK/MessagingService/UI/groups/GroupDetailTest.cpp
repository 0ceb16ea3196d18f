// The group detail and the group message settings against the messaging
// server, with other users on clients of their own and nick names from the
// platform simulator: the member grid by role and style, edit mode, adding
// and removing members through the picker and the grid, nick answers that
// arrive late, leaving and dissolving from a group's chat screen, and the
// message settings saved and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/groups/ChatGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupSettingViewController.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/VyrSDK/MessagingService/ChatScreenTest.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/support/platform/SimTestData.h"

using im::GroupStyle;

namespace {

struct Invitations : im::ChatDelegate {
    void groupInvitationReceived(const std::string& gid, const std::string&,
                                 const std::optional<std::string>& message) override {
        messages[gid] = message.value_or("");
    }
    std::map<std::string, std::string> messages;
};

class GroupDetailTest : public chattest::ChatScreenTest {
protected:
    void SetUp() override {
        chattest::ChatScreenTest::SetUp();
        for (const char* base : {"bob", "carol", "dave", "erin"}) names[base] = base + suffix;
        auto data = SdkTestData();
        data.profiles = {{me, "我", ""}, {names["bob"], "鲍勃", ""}, {names["carol"], "null", ""},
                         {names["dave"], "戴夫", ""}, {names["erin"], "艾琳", ""}};
        ASSERT_NO_FATAL_FAILURE(platform.start(data));
        ASSERT_EQ(platform.signIn("alice"), 0);
    }
    void TearDown() override {
        chattest::ChatScreenTest::TearDown();
        platform.stop();
    }
    std::shared_ptr<im::Client> user(const std::string& base) {
        if (!clients.count(base)) clients[base] = peer(names[base]);
        return clients[base];
    }
    void befriend(const std::string& base) {
        user(base);
        ASSERT_FALSE(client->sendFriendRequest(names[base], "hi"));
        ASSERT_TRUE(waitUntil([&] { return !user(base)->acceptFriendRequest(me); }));
        ASSERT_TRUE(waitUntil([&] { return contactOf(client, names[base], im::Contact::kFollowBoth); }));
    }
    void accept(const std::string& base, const std::string& gid) {
        ASSERT_TRUE(waitUntil([&] { return !user(base)->acceptInvitation(gid).second; }));
    }
    // A group made by `owner` (the signed-in user when empty) whose invitees have all joined.
    std::string makeGroup(const std::string& owner, GroupStyle style, const std::vector<std::string>& members) {
        auto maker = owner.empty() ? client : user(owner);
        std::vector<std::string> invitees;
        for (const auto& m : members) {
            if (!m.empty()) user(m);  // invitations go to existing accounts only
            invitees.push_back(m.empty() ? me : names[m]);
        }
        im::GroupPtr made;
        bool done = false;
        maker->createGroup("周末", "", invitees, "hi", {style, 0}, [&](im::GroupPtr g, im::OptError) {
            made = g;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        if (!made) return "";
        for (const auto& m : members) {
            if (m.empty()) {
                EXPECT_TRUE(waitUntil([&] { return !client->acceptInvitation(made->groupId()).second; }));
            } else {
                accept(m, made->groupId());
            }
        }
        EXPECT_TRUE(waitUntil([&] { return members.size() + 1 == serverMembers(made->groupId()).size(); }));
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& g : client->groups())
                if (g->groupId() == made->groupId()) return true;
            return false;
        }));
        return made->groupId();
    }
    std::vector<std::string> serverMembers(const std::string& gid) {
        std::vector<std::string> out;
        bool done = false;
        client->fetchGroupInfo(gid, [&](im::GroupPtr g, im::OptError e) {
            if (g && !e) out = g->occupants();
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return out;
    }
    // The group's chat screen, then its detail through the group button, as a person opens them.
    std::shared_ptr<ChatGroupDetailViewController> openDetail(const std::string& gid) {
        chat = std::make_shared<ChatViewController>(gid, true);
        push(chat);
        auto button = std::dynamic_pointer_cast<kit::View>(chat->navigationItem().rightBarButtonItem()->customView());
        EXPECT_TRUE(driver->tap(*button));
        driver->advance(1);
        auto detail = std::dynamic_pointer_cast<ChatGroupDetailViewController>(nav->topViewController());
        EXPECT_TRUE(detail);
        if (detail) {
            EXPECT_TRUE(waitUntil([&] { return settled(*detail); }, 60));
        }
        return detail;
    }
    // The fetch answered and every member has a head.
    bool settled(ChatGroupDetailViewController& d) {
        return !d.dataSource().empty() && d.heads().size() == d.dataSource().size() && d.dictNicks() &&
               driver->findByText("加载数据...") == nullptr;
    }
    std::vector<std::string> headNames(ChatGroupDetailViewController& d) {
        std::vector<std::string> out;
        for (const auto& h : d.heads()) out.push_back(h->accessibilityLabel());
        return out;
    }
    std::shared_ptr<ChatGroupContactView> head(ChatGroupDetailViewController& d, const std::string& name) {
        for (const auto& h : d.heads())
            if (h->accessibilityLabel() == name) return h;
        return nullptr;
    }
    // Ticks the row of `username` in the picker, as a person does.
    bool pick(ContactSelectionViewController& picker, const std::string& username) {
        auto table = picker.tableView();
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
                if (ContactSelectionViewController::contactOf(picker.recordAt({s, r}))->username == username)
                    return driver->tapRow(*table, {s, r});
        return false;
    }
    std::string rowDetail(ChatGroupDetailViewController& d, int row) {
        auto cell = d.tableView()->cellForRow({0, row});
        return cell ? cell->detailTextLabel()->text() : "";
    }

    vyrtest::PlatformWorld platform;
    std::map<std::string, std::string> names;
    std::map<std::string, std::shared_ptr<im::Client>> clients;
    std::shared_ptr<ChatViewController> chat;
};

// The grid as each role sees it: rows, heights, the add slot and the long press.
TEST_F(GroupDetailTest, GridLayoutFollowsRoleAndStyle) {
    struct Case {
        const char* what;
        std::string owner;  // "" = the signed-in user
        GroupStyle style;
        std::vector<std::string> members;  // besides the owner; "" = the signed-in user
        int rows;
        bool addShown;
        kit::Rect addFrame;
        bool longPressEdits;
    };
    const std::vector<Case> cases = {
        {"owner, five members: add opens the second row", "", GroupStyle::PrivateOwnerInvites,
         {"bob", "carol", "dave", "erin"}, 2, true, kit::Rect(5, 70, 50, 50), true},
        {"owner, three members", "", GroupStyle::PublicOpenJoin, {"bob", "carol"}, 1, true,
         kit::Rect(185, 10, 50, 50), true},
        {"member, members invite: add but no edit mode", "bob", GroupStyle::PrivateMembersInvite,
         {"", "carol", "dave"}, 1, true, kit::Rect(245, 10, 50, 50), false},
        {"member, owner invites: neither", "bob", GroupStyle::PrivateOwnerInvites, {"", "carol", "dave"}, 1, false,
         kit::Rect(), false},
        {"member, five members, no add slot: the slot still counts", "bob", GroupStyle::PublicNeedsApproval,
         {"", "carol", "dave", "erin"}, 2, false, kit::Rect(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string gid = makeGroup(c.owner, c.style, c.members);
        ASSERT_FALSE(gid.empty());
        auto d = openDetail(gid);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->occupantType(), c.owner.empty() ? 0 : 1);
        EXPECT_EQ(d->heads().size(), c.members.size() + 1);
        EXPECT_EQ(d->scrollView()->tag(), c.rows);
        EXPECT_EQ(d->scrollView()->frame().height(), c.rows * 60);
        EXPECT_EQ(d->heightForRow(*d->tableView(), {0, 0}), c.rows * 60 + 40);
        EXPECT_EQ(d->addButton()->superview() != nullptr, c.addShown);
        if (c.addShown) {
            EXPECT_EQ(d->addButton()->frame(), c.addFrame);
        }
        EXPECT_EQ(rowDetail(*d, 1), gid);
        EXPECT_EQ(rowDetail(*d, 2), std::to_string(c.members.size() + 1) + " / 200");
        // The footer offers what the role can do.
        EXPECT_EQ(d->dissolveButton()->superview() != nullptr, c.owner.empty());
        EXPECT_EQ(d->exitButton()->superview() != nullptr, !c.owner.empty());
        // Nicks: a known one shows, "null" counts as none.
        EXPECT_EQ(head(*d, names["bob"]) ? head(*d, names["bob"])->remark() : "鲍勃", "鲍勃");
        EXPECT_EQ(head(*d, names["carol"])->remark(), "");

        ASSERT_TRUE(driver->longPress(*d->heads().back()));
        EXPECT_EQ(d->isEditing(), c.longPressEdits);
        if (c.longPressEdits) {
            for (const auto& h : d->heads())
                EXPECT_EQ(driver->isVisible(*h->deleteButton()), h->accessibilityLabel() != me)
                    << "the user's own head never offers a delete";
            // A tap elsewhere ends edit mode; another tap with it off changes nothing.
            ASSERT_TRUE(driver->tap(*d->clearButton()->superview()));
            EXPECT_FALSE(d->isEditing());
            for (const auto& alert : driver->alerts()) alert->dismissWithClickedButtonIndex(0, false);
            ASSERT_TRUE(driver->tap(*d->clearButton()->superview()));
            EXPECT_FALSE(d->isEditing());
        }
        nav->popToRootViewController(false);
        driver->pump();
    }
}

// The owner invites through the picker, the invitee joins and shows up; the
// owner removes a member in edit mode; an empty pick sends nothing.
TEST_F(GroupDetailTest, AddAndRemoveMembersEndToEnd) {
    befriend("dave");
    auto invitations = std::make_shared<Invitations>();
    user("dave")->addDelegate(invitations);
    const std::string gid = makeGroup("", GroupStyle::PrivateOwnerInvites, {"bob", "carol"});
    auto d = openDetail(gid);
    ASSERT_TRUE(d);

    // Nobody new picked: nothing goes out, no wait shows.
    ASSERT_TRUE(driver->tap(*d->addButton()));
    driver->advance(1);
    auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver->tap(*picker->doneButton()));
    driver->advance(1);
    EXPECT_EQ(nav->topViewController(), d);
    EXPECT_EQ(driver->findByText("添加组成员..."), nullptr);

    // Dave picked: invited with the welcome text, joins, and shows in the grid.
    ASSERT_TRUE(driver->tap(*d->addButton()));
    driver->advance(1);
    picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(pick(*picker, names["dave"]));
    ASSERT_TRUE(driver->tap(*picker->doneButton()));
    driver->advance(1);
    EXPECT_EQ(nav->topViewController(), d);
    // The invitation is out once the wait ends; dave then joins.
    ASSERT_TRUE(waitUntil([&] { return driver->findByText("添加组成员...") == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return invitations->messages.count(gid) > 0; }));
    EXPECT_EQ(invitations->messages[gid], me + " 邀请你加入群组'周末'");
    accept("dave", gid);
    ASSERT_TRUE(waitUntil([&] { return head(*d, names["dave"]) && settled(*d); }, 60));
    EXPECT_EQ(head(*d, names["dave"])->remark(), "戴夫");
    EXPECT_EQ(rowDetail(*d, 2), "4 / 200");

    // Edit mode, then bob's delete: bob leaves the group on the server and the grid.
    ASSERT_TRUE(driver->longPress(*d->scrollView()));
    ASSERT_TRUE(d->isEditing());
    ASSERT_TRUE(driver->tap(*head(*d, names["bob"])->deleteButton()));
    ASSERT_TRUE(waitUntil([&] { return !head(*d, names["bob"]) && settled(*d); }, 60));
    auto members = serverMembers(gid);
    std::sort(members.begin(), members.end());
    std::vector<std::string> want = {me, names["carol"], names["dave"]};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(members, want);
    EXPECT_TRUE(d->isEditing()) << "edit mode survives the rebuild";
    EXPECT_EQ(rowDetail(*d, 2), "3 / 200");
    EXPECT_TRUE(waitUntil([&] { return driver->findByText("正在删除成员...") == nullptr; }));
}

// Nicks of a first rebuild come late, after a second rebuild asked again: the
// late answer is dropped, no head shows twice and each delete removes the
// member its head shows.
TEST_F(GroupDetailTest, LateNickAnswerNeitherDuplicatesHeadsNorMisdirectsDeletes) {
    const std::string gid = makeGroup("", GroupStyle::PrivateOwnerInvites, {"bob", "carol"});
    user("dave");
    user("erin");
    auto d = openDetail(gid);
    ASSERT_TRUE(d);
    const size_t asked = platform.platform->requests(402).size();
    // The next nick look-up (dave's, after he joins) answers 3 s late.
    sim::PlatformAction late;
    late.delayMs = 3000;
    platform.platform->script(402, late);
    for (const char* who : {"dave", "erin"}) ASSERT_FALSE(client->addOccupants({names[who]}, gid, "hi").second);
    accept("dave", gid);
    // Dave's look-up is out (and held) before erin joins and the grid asks again.
    ASSERT_TRUE(waitUntil([&] { return platform.platform->requests(402).size() > asked; }));
    accept("erin", gid);
    ASSERT_TRUE(waitUntil([&] { return d->dataSource().size() == 5; }));
    ASSERT_TRUE(waitUntil([&] { return settled(*d) && head(*d, names["erin"]) != nullptr; }, 60));
    // Both answers are in once the loader has answered the second look-up too.
    ASSERT_TRUE(waitUntil([&] { return platform.platform->requests(402).size() >= asked + 2; }, 60));
    // The loader idle, its answers drained from the main queue: nothing more is coming.
    EMUserInfoLoader::sharedInstance()->waitUntilIdle();
    ASSERT_TRUE(vyrtest::drainMain());
    driver->advance(0.1);
    auto shown = headNames(*d);
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size()) << "no head twice";

    ASSERT_TRUE(driver->longPress(*d->scrollView()));
    ASSERT_TRUE(driver->tap(*head(*d, names["carol"])->deleteButton()));
    ASSERT_TRUE(waitUntil([&] { return !head(*d, names["carol"]) && settled(*d); }, 60));
    auto members = serverMembers(gid);
    EXPECT_EQ(std::count(members.begin(), members.end(), names["carol"]), 0);
    for (const char* who : {"bob", "dave", "erin"})
        EXPECT_EQ(std::count(members.begin(), members.end(), names[who]), 1) << who;
}

// Leaving (a member) and dissolving (the owner) post "ExitGroup": the chat
// screen and the detail go, and the navigation stack is back at its root once.
TEST_F(GroupDetailTest, LeaveAndDissolveCloseTheChatOnce) {
    struct Case {
        const char* what;
        bool owner;
    };
    for (const auto& c : {Case{"member leaves", false}, Case{"owner dissolves", true}}) {
        SCOPED_TRACE(c.what);
        const std::string gid = c.owner ? makeGroup("", GroupStyle::PrivateOwnerInvites, {"bob"})
                                        : makeGroup("bob", GroupStyle::PrivateOwnerInvites, {"", "carol"});
        auto d = openDetail(gid);
        ASSERT_TRUE(d);
        int exits = 0;
        int token = 0;
        kit::NotificationCenter::defaultCenter().addObserverFor(
            &token, ChatGroupDetailViewController::kExitGroup, [&](const kit::Notification& n) {
                EXPECT_TRUE(n.object.isNull());
                ++exits;
            });
        ASSERT_TRUE(driver->tap(c.owner ? *d->dissolveButton() : *d->exitButton()));
        ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
        driver->advance(1);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(nav->topViewController(), root);
        // The library's own news of the change comes after; it pops nothing more.
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& g : client->groups())
                if (g->groupId() == gid) return false;
            return true;
        }));
        driver->advance(1);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(exits, 1);
        kit::NotificationCenter::defaultCenter().removeObserversOf(&token);
        auto members = serverMembers(gid);
        EXPECT_EQ(std::count(members.begin(), members.end(), me), 0);
    }
}

// "清空聊天记录" asks first and clears only after "确定".
TEST_F(GroupDetailTest, ClearingTheHistoryAsksFirst) {
    const std::string gid = makeGroup("", GroupStyle::PrivateOwnerInvites, {"bob"});
    auto d = openDetail(gid);
    ASSERT_TRUE(d);
    std::vector<std::string> posted;
    int token = 0;
    kit::NotificationCenter::defaultCenter().addObserverFor(
        &token, ChatGroupDetailViewController::kRemoveAllMessages,
        [&](const kit::Notification& n) { posted.push_back(n.object.asText()); });
    for (int button : {0, 1}) {
        ASSERT_TRUE(driver->tap(*d->clearButton()));
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "请确认删除");
        ASSERT_TRUE(driver->tap(*alert, button));
    }
    kit::NotificationCenter::defaultCenter().removeObserversOf(&token);
    EXPECT_EQ(posted, std::vector<std::string>{gid});
}

// The message settings: the owner's push switch applies at once; a member
// saves only what changed, the record follows, and reopening reads it back.
TEST_F(GroupDetailTest, MessageSettingsSaveOnlyChangesAndReadBack) {
    auto openSettings = [&](ChatGroupDetailViewController& d) {
        EXPECT_TRUE(driver->tapRow(*d.tableView(), {0, 3}));
        driver->advance(1);
        auto s = std::dynamic_pointer_cast<GroupSettingViewController>(nav->topViewController());
        EXPECT_TRUE(s);
        return s;
    };
    {
        SCOPED_TRACE("owner");
        const std::string gid = makeGroup("", GroupStyle::PrivateOwnerInvites, {"bob"});
        auto d = openDetail(gid);
        ASSERT_TRUE(d);
        auto s = openSettings(*d);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->title(), "群设置");
        EXPECT_FALSE(s->navigationItem().rightBarButtonItem());
        EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 1);
        ASSERT_TRUE(driver->findByText("接收并提示群消息"));
        ASSERT_TRUE(driver->tap(*s->pushSwitch()));
        EXPECT_TRUE(driver->findByText("只接收不提示群消息"));
        ASSERT_TRUE(waitUntil([&] { return driver->findByText("设置成功") != nullptr; }));
        auto ignored = client->ignoredGroupIds();
        EXPECT_NE(std::find(ignored.begin(), ignored.end(), gid), ignored.end());
        nav->popToRootViewController(false);
        driver->advance(3);
    }
    {
        SCOPED_TRACE("member");
        const std::string gid = makeGroup("bob", GroupStyle::PrivateOwnerInvites, {""});
        auto d = openDetail(gid);
        ASSERT_TRUE(d);
        auto s = openSettings(*d);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->saveItem());
        EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 2);
        // Nothing changed: nothing goes out, nothing shows.
        ASSERT_TRUE(driver->tapBarButton(*s->saveItem()));
        EXPECT_EQ(driver->findByText("设置属性"), nullptr);
        // The push switch alone: the row's text follows, nothing is sent until saved.
        ASSERT_TRUE(driver->tap(*s->pushSwitch()));
        EXPECT_TRUE(driver->findByText("只接收不提示群消息"));
        // Blocking hides the push row.
        ASSERT_TRUE(driver->tap(*s->blockSwitch()));
        EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 1);
        // Both changes saved under one wait, which ends with the last answer.
        ASSERT_TRUE(driver->tapBarButton(*s->saveItem()));
        ASSERT_TRUE(waitUntil([&] { return driver->findByText("设置成功") != nullptr; }));
        ASSERT_TRUE(waitUntil([&] {
            auto o = driver->overlays();
            return std::none_of(o.begin(), o.end(), [&](const auto& v) { return driver->isVisible(*v) &&
                                                                                 driver->findByText("设置属性"); });
        }));
        EXPECT_TRUE(s->group()->isBlocked());
        EXPECT_FALSE(s->group()->isPushNotificationEnabled());
        auto ignored = client->ignoredGroupIds();
        EXPECT_NE(std::find(ignored.begin(), ignored.end(), gid), ignored.end());
        // A second save sends nothing: the record took the saved state.
        driver->advance(3);
        ASSERT_TRUE(driver->tapBarButton(*s->saveItem()));
        EXPECT_EQ(driver->findByText("设置属性"), nullptr);
        // Reopened from the detail: the saved state.
        ASSERT_TRUE(driver->tapBackButton() || (nav->popViewController(false), true));
        driver->advance(1);
        s = openSettings(*d);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->blockSwitch()->isOn());
        EXPECT_FALSE(s->pushSwitch()->isOn());
        EXPECT_EQ(s->tableView()->numberOfRowsInSection(0), 1);
        // And the server agrees: a fresh fetch of the group says blocked.
        bool done = false, blocked = false;
        client->fetchGroupInfo(gid, [&](im::GroupPtr g, im::OptError) {
            blocked = g && g->isBlocked();
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(blocked);
    }
}

}  // namespace

namespace {

// A refused addition says why: here the user was removed from the group while
// its detail stayed open.
TEST_F(GroupDetailTest, RefusedAdditionIsHinted) {
    befriend("dave");
    const std::string gid = makeGroup("bob", GroupStyle::PrivateMembersInvite, {"", "carol"});
    auto d = ChatGroupDetailViewController::withGroupId(gid);
    push(d);
    ASSERT_TRUE(waitUntil([&] { return settled(*d); }, 60));
    bool removed = false;
    user("bob")->removeOccupants({me}, gid, [&](im::GroupPtr, im::OptError e) { removed = !e; });
    ASSERT_TRUE(waitUntil([&] { return removed; }));
    ASSERT_TRUE(waitUntil([&] { return serverMembers(gid).size() == 2; }));

    ASSERT_TRUE(driver->tap(*d->addButton()));
    driver->advance(1);
    auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(pick(*picker, names["dave"]));
    const auto before = d->dataSource();
    ASSERT_TRUE(driver->tap(*picker->doneButton()));
    ASSERT_TRUE(waitUntil([&] { return driver->findByText("not a member of the group") != nullptr; }));
    EXPECT_EQ(driver->findByText("添加组成员..."), nullptr);
    EXPECT_EQ(d->dataSource(), before) << "the list stays as it was";
}

}  // namespace
