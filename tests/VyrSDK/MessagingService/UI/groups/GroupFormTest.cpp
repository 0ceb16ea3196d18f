// The create-group form against the messaging server: the four join styles
// made from the form's switches and what the server then lets others do
// (join, apply, invite), the owner's approval of an application through the
// request list, and the description field's placeholder.
#include <gtest/gtest.h>

#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyFriendCell.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/CreateGroupViewController.h"
#include "VyrSDK/MessagingService/UI/groups/EMTextView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/VyrSDK/MessagingService/ChatScreenTest.h"

namespace {

// What the application delegate does with the library's request events.
struct AppRequests : im::ChatDelegate {
    // Feeds the request list that the approval test opens. The error argument is left unnamed and
    // not looked at, so each event adds an entry and counts.
    void joinApplicationReceived(const std::string& gid, const std::string& name, const std::string& applicant,
                                 const std::string& reason, const im::OptError&) override {
        MessagingService::sharedInstance()->addNewApply({{"applyStyle", kit::Value(2)},
                                                         {"username", kit::Value(applicant)},
                                                         {"title", kit::Value(name)},
                                                         {"groupId", kit::Value(gid)},
                                                         {"groupname", kit::Value(name)},
                                                         {"applyMessage", kit::Value(reason)}});
        // Raised after the entry is handed over, so a test that waits for the count can open the
        // list straight away and expect the entry there.
        ++applications;
    }
    int applications = 0;
};

// Each test starts with the signed-in user as the future owner, bob as a mutual contact who can be
// picked, and carol as an outsider with a client of her own. The helpers turn the library's
// callbacks into plain return values, so the tests read as a sequence of steps.
class GroupFormTest : public chattest::ChatScreenTest {
protected:
    void SetUp() override {
        chattest::ChatScreenTest::SetUp();
        bob = peer("bob" + suffix);
        carol = peer("carol" + suffix);
        ASSERT_FALSE(client->sendFriendRequest("bob" + suffix, "hi"));
        // The request reaches bob in its own time, and accepting before it is there gives an
        // error, so the acceptance is repeated until it returns none.
        ASSERT_TRUE(waitUntil([&] { return !bob->acceptFriendRequest(me); }));
        // The owner's side has to know the friendship as well: create() looks for bob's row in the
        // picker, and that row comes from the contacts.
        ASSERT_TRUE(waitUntil([&] { return contactOf(client, "bob" + suffix, im::Contact::kFollowBoth); }));
        requests = std::make_shared<AppRequests>();
        client->addDelegate(requests);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the delegate comes off first, and the base class
        // takes down its own part last.
        client->removeDelegate(requests.get());
        chattest::ChatScreenTest::TearDown();
    }
    std::shared_ptr<CreateGroupViewController> openForm() {
        auto form = std::make_shared<CreateGroupViewController>();
        push(form);
        return form;
    }
    // Types the name, sets the switches as a person would, picks bob and
    // confirms; returns the group the server made.
    im::GroupPtr create(const std::shared_ptr<CreateGroupViewController>& form, const std::string& name, bool pub,
                        bool member) {
        EXPECT_TRUE(driver->type(*form->textField(), name));
        // A tap toggles, so this counts on a fresh form with both switches off. The type goes
        // first because changing it turns the member switch off again; the other way round, public
        // and open would end up as public with approval.
        if (pub) {
            EXPECT_TRUE(driver->tap(*form->groupTypeSwitch()));
        }
        if (member) {
            EXPECT_TRUE(driver->tap(*form->groupMemberSwitch()));
        }
        EXPECT_TRUE(driver->tapBarButton(*form->rightItem()));
        driver->advance(1);
        auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
        EXPECT_TRUE(picker);
        // The expectation above records a failure but does not stop, and gtest's ASSERT macros
        // cannot be used in a function that returns a value, hence the explicit way out before the
        // picker is used.
        if (!picker) return nullptr;
        auto table = picker->tableView();
        // Searches by username through all the sections, so the test does not depend on where the
        // picker sorts bob. If he is not listed, nothing is ticked, and the group is made without
        // him.
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
                if (ContactSelectionViewController::contactOf(picker->recordAt({s, r}))->username == "bob" + suffix) {
                    EXPECT_TRUE(driver->tapRow(*table, {s, r}));
                }
        // Counted before the tap, because the new group may arrive at any moment after it. With
        // two groups held now, the wait below ends at three.
        const size_t before = client->groups().size();
        EXPECT_TRUE(driver->tap(*picker->doneButton()));
        EXPECT_TRUE(waitUntil([&] { return driver->findByText("创建群组成功") != nullptr; }));
        // The user's groups as the library holds them take the new one in.
        EXPECT_TRUE(waitUntil([&] { return client->groups().size() == before + 1; }));
        driver->advance(1);
        EXPECT_EQ(nav->topViewController(), root);
        // The subject is the key here, so the callers give each group a name of its own. If none
        // matches, the result is null, which they assert against.
        for (const auto& g : client->groups())
            if (g->subject() == name) return g;
        return nullptr;
    }
    // An empty result means that the user joined. The separate flag is needed because a success
    // leaves the error empty, which looks the same as no answer yet.
    im::OptError join(const std::shared_ptr<im::Client>& who, const std::string& gid) {
        im::OptError error;
        bool done = false;
        who->joinPublicGroup(gid, [&](im::GroupPtr, im::OptError e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return error;
    }
    // An empty result means that the server took the application, not that the applicant is a
    // member; that still needs the owner's approval.
    im::OptError apply(const std::shared_ptr<im::Client>& who, const std::string& gid, const std::string& message) {
        im::OptError error;
        bool done = false;
        who->applyJoinPublicGroup(gid, "", message, [&](im::GroupPtr, im::OptError e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return error;
    }
    // Asks the server afresh instead of reading the local record, so it shows what the server
    // holds. A fetch that yields no group gives an empty list.
    std::vector<std::string> members(const std::string& gid) {
        std::vector<std::string> out;
        bool done = false;
        client->fetchGroupInfo(gid, [&](im::GroupPtr g, im::OptError) {
            if (g) out = g->occupants();
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return out;
    }
    std::shared_ptr<im::Client> bob, carol;
    std::shared_ptr<AppRequests> requests;
};

TEST_F(GroupFormTest, TheSwitchesChooseTheStyleAndTheServerHoldsEveryoneToIt) {
    struct Case {
        const char* what;
        bool pub, member;
        im::GroupStyle style;
        // What the server should allow: carol joining, carol applying, and bob inviting once he is
        // a member.
        bool strangerJoins, strangerApplies, memberInvites;
    };
    const Case cases[] = {
        {"private, the owner invites", false, false, im::GroupStyle::PrivateOwnerInvites, false, false, false},
        {"private, members invite", false, true, im::GroupStyle::PrivateMembersInvite, false, false, true},
        {"public, with approval", true, false, im::GroupStyle::PublicNeedsApproval, false, true, false},
        {"public, open", true, true, im::GroupStyle::PublicOpenJoin, true, false, false},
    };
    // An account is enough for dave, who needs no client: he never answers, so he stays outside
    // the group and both bob and the owner can try to invite him.
    server().createAccount("dave" + suffix, "pw");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter keeps the names apart ("组0", "组1" and so on, plus the suffix), since
        // create() finds the group by its subject.
        const std::string name = "组" + std::to_string(n++) + suffix;
        auto form = openForm();
        auto group = create(form, name, c.pub, c.member);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->styleSetting().style, c.style);
        EXPECT_EQ(group->isPublic(), c.pub);
        EXPECT_EQ(group->description(), "") << "the placeholder is not the description";
        const std::string gid = group->groupId();

        // bob was invited with the welcome message and becomes a member by accepting.
        ASSERT_FALSE(bob->acceptInvitation(gid).second);
        // The order is compared too: the owner first, then bob.
        EXPECT_EQ(members(gid), (std::vector<std::string>{me, "bob" + suffix}));

        EXPECT_EQ(!join(carol, gid), c.strangerJoins);
        // Applying is tried only after a refused join. In the open group carol is already a member
        // by now, so that row's false for applying is not checked.
        if (!c.strangerJoins) {
            EXPECT_EQ(!apply(carol, gid, "让我进"), c.strangerApplies);
        }
        // A member who is not the owner invites only where members may.
        EXPECT_EQ(!bob->addOccupants({"dave" + suffix}, gid, "来").second, c.memberInvites);
        // The owner always may.
        EXPECT_FALSE(client->addOccupants({"dave" + suffix}, gid, "来").second);
    }
}

TEST_F(GroupFormTest, TheOwnerApprovesAnApplicationFromTheRequestList) {
    auto form = openForm();
    auto group = create(form, "值班" + suffix, true, false);
    ASSERT_TRUE(group);
    const std::string gid = group->groupId();
    ASSERT_FALSE(apply(carol, gid, "我是新来的"));
    // The answer to carol and the event to the owner travel separately, so her success alone does
    // not mean that the list has the entry.
    ASSERT_TRUE(waitUntil([&] { return requests->applications == 1; }));

    auto list = ApplyViewController::shareController();
    push(list);
    ASSERT_EQ(list->dataSource().size(), 1u);
    EXPECT_EQ(list->dataSource()[0]->applicantUsername(), "carol" + suffix);
    auto cell = std::dynamic_pointer_cast<ApplyFriendCell>(list->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "群组通知");
    ASSERT_TRUE(driver->tap(*cell->addButton()));
    // Checked with no wait in between: the row has to be gone by the time the tap returns.
    EXPECT_TRUE(list->dataSource().empty());
    auto now = members(gid);
    EXPECT_NE(std::find(now.begin(), now.end(), "carol" + suffix), now.end()) << "a member on the server";
    nav->popToRootViewController(false);
}

TEST_F(GroupFormTest, TheFormChecksTheNameAndShowsWhatTheSwitchesMean) {
    auto form = openForm();
    EXPECT_EQ(form->title(), "创建群组");
    ASSERT_TRUE(driver->tapBarButton(*form->rightItem()));
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "请输入群组名称");
    ASSERT_TRUE(driver->tap(*alert, 0));
    EXPECT_EQ(nav->topViewController(), form) << "no picker without a name";

    struct Step {
        const char* tap;  // "type" or "member"
        const char* type;
        const char* title;
        const char* state;
        im::GroupStyle style;
    };
    // The steps build on each other. Changing the type also turns the member switch off: the third
    // step starts with it on, yet expects approval instead of open joining, and the last goes from
    // open joining back to the owner inviting. The empty first tap checks the form as it opens.
    const Step steps[] = {
        {"", "私有群", "成员邀请权限", "不允许群成员邀请其他人", im::GroupStyle::PrivateOwnerInvites},
        {"member", "私有群", "成员邀请权限", "允许群成员邀请其他人", im::GroupStyle::PrivateMembersInvite},
        {"type", "公有群", "成员加入权限", "加入群组需要管理员同意", im::GroupStyle::PublicNeedsApproval},
        {"member", "公有群", "成员加入权限", "随便加入", im::GroupStyle::PublicOpenJoin},
        {"type", "私有群", "成员邀请权限", "不允许群成员邀请其他人", im::GroupStyle::PrivateOwnerInvites},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("after ") + s.tap + " -> " + s.state);
        if (std::string(s.tap) == "type") {
            ASSERT_TRUE(driver->tap(*form->groupTypeSwitch()));
        }
        if (std::string(s.tap) == "member") {
            ASSERT_TRUE(driver->tap(*form->groupMemberSwitch()));
        }
        EXPECT_EQ(form->groupTypeLabel()->text(), s.type);
        EXPECT_EQ(form->groupMemberTitleLabel()->text(), s.title);
        EXPECT_EQ(form->groupMemberLabel()->text(), s.state);
        // Ties the labels to the style that the same two switch states produce, so the text cannot
        // promise something else.
        EXPECT_EQ(CreateGroupViewController::styleFor(form->isPublic(), form->isMemberOn()), s.style);
    }

    // Return in the description ends editing and adds no line; pasted lines stay.
    auto text = form->textView();
    // The placeholder is shown while the text stays empty, so it cannot pass for a description
    // that the user typed.
    EXPECT_TRUE(text->isShowingPlaceholder());
    EXPECT_EQ(text->text(), "");
    ASSERT_TRUE(driver->type(*text, "巡逻"));
    EXPECT_FALSE(text->isShowingPlaceholder());
    driver->type(*text, "\n");  // refused: the text does not take it
    EXPECT_FALSE(text->isFirstResponder());
    EXPECT_EQ(text->text(), "巡逻");
    text->setText("");
    EXPECT_EQ(text->text(), "巡逻") << "an empty text is ignored";
    text->setText("第一行\n第二行");
    EXPECT_EQ(text->text(), "第一行\n第二行");
}

TEST_F(GroupFormTest, AFailedCreationKeepsTheFormAndItsEntries) {
    auto form = openForm();
    // A name the server refuses (longer than it takes).
    const std::string name(300, 'x');
    ASSERT_TRUE(driver->type(*form->textField(), name));
    ASSERT_TRUE(driver->tapBarButton(*form->rightItem()));
    driver->advance(1);
    auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->doneButton()->titleForState(kit::ControlState::Normal).value_or(""), "确定");
    ASSERT_TRUE(driver->tap(*picker->doneButton()));  // nobody picked: the creation still goes
    ASSERT_TRUE(waitUntil([&] { return driver->findByText("创建群组失败，请重新操作") != nullptr; }));
    // A wait left standing would make it two overlays.
    EXPECT_TRUE(driver->overlays().size() == 1) << "only the hint: the wait is over";
    EXPECT_EQ(nav->topViewController(), form);
    EXPECT_EQ(form->textField()->text(), name);
}

TEST_F(GroupFormTest, AFormGoneBeforeTheAnswerDropsIt) {
    // Watches the form without keeping it alive; a shared pointer here would defeat the test.
    std::weak_ptr<CreateGroupViewController> gone;
    const std::string name = "离开" + suffix;
    {
        auto form = openForm();
        gone = form;
        ASSERT_TRUE(driver->type(*form->textField(), name));
        ASSERT_TRUE(driver->tapBarButton(*form->rightItem()));
        driver->advance(1);
        auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
        ASSERT_TRUE(picker);
        // Down and up through the window, then the pop, with no turn of the main loop
        // between them (the driver's tap takes one): however fast the answer comes, the
        // form is gone before it.
        auto done = picker->doneButton();
        auto window = driver->window();
        auto touch = window->touchDown(done->convertPointToWindow(done->bounds().center()));
        // Makes sure that the touch landed on the button or something inside it. Otherwise no
        // creation would start, and the checks at the end would pass without testing anything.
        ASSERT_TRUE(touch->view() && touch->view()->isDescendantOf(done.get()));
        window->touchUp(touch);
        // Drops the navigation stack's hold on the form, without animation; the local pointers go
        // when this block ends.
        nav->popToRootViewController(false);
    }
    driver->pump();
    // The creation's answer comes back on the same link before this one.
    bool sentinel = false;
    // Serves as a marker: once this later request is answered, the creation's answer has been
    // through as well, so the missing hint is not just a matter of checking too early.
    client->fetchMyGroups([&](auto, auto) { sentinel = true; });
    ASSERT_TRUE(waitUntil([&] { return sentinel; }));
    // Also shows that the pending request did not keep the form alive.
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(driver->findByText("创建群组成功")) << "nobody was there to say it";
}

TEST_F(GroupFormTest, NoInvitationGoesOutWithoutASignedInName) {
    auto form = openForm();
    ASSERT_TRUE(driver->type(*form->textField(), "无名" + suffix));
    ASSERT_TRUE(driver->tapBarButton(*form->rightItem()));
    driver->advance(1);
    auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    bool out = false;
    client->signOut([&](auto, auto) { out = true; });
    // The sign-out must be complete before the tap, so that the form finds no name to put in the
    // invitation.
    ASSERT_TRUE(waitUntil([&] { return out; }));
    ASSERT_TRUE(driver->tap(*picker->doneButton()));
    // Looked for right after the tap, with no waiting: the refusal comes from the form itself, not
    // from a server answer.
    EXPECT_TRUE(driver->findByText("创建群组失败，请重新操作"));
    EXPECT_FALSE(driver->findByText("创建群组...")) << "nothing was sent";
    EXPECT_EQ(nav->topViewController(), form);
}

// Needs no fixture, since the message is built by a static function from its two arguments alone.
TEST(GroupTexts, TheInvitationIsPutTogetherNotFormatted) {
    EXPECT_EQ(CreateGroupViewController::invitationMessage("alice", "Team"), "alice 邀请你加入群组'Team'");
    // Marks such as %s, %@ and %n must come out as they were typed. Used as a format string, the
    // same text would make the formatter reach for arguments that nobody passed.
    EXPECT_EQ(CreateGroupViewController::invitationMessage("a%s", "%@%n"), "a%s 邀请你加入群组'%@%n'");
}

}  // namespace
