// The public groups and a public group's detail against the messaging
// server: the list follows what others create, a failed refresh keeps it,
// joining an open group and applying to an approval group from the detail,
// and a searched list refilled many times while searches run.
#include <gtest/gtest.h>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupListViewController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/VyrSDK/MessagingService/ChatScreenTest.h"

namespace {

// This delegate is added to the group owner's client, so it records what arrives on the other side
// and not what the applicant's screen claims to have sent.
struct Applications : im::ChatDelegate {
    std::vector<std::pair<std::string, std::string>> received;  // (applicant, reason)
    void joinApplicationReceived(const std::string&, const std::string&, const std::string& applicant,
                                 const std::string& reason, const im::OptError&) override {
        received.emplace_back(applicant, reason);
    }
};

class PublicGroupsTest : public chattest::ChatScreenTest {
protected:
    void SetUp() override {
        chattest::ChatScreenTest::SetUp();
        // The groups belong to a second user, so the user on screen starts as a member of none of
        // them and can join or apply.
        owner = peer("owner" + suffix);
    }
    std::string makeGroup(const std::shared_ptr<im::Client>& by, const std::string& subject, im::GroupStyle style,
                          const std::string& description = "") {
        std::string id;
        by->createGroup(subject, description, {}, "", {style, 0}, [&](im::GroupPtr g, im::OptError) {
            // An empty id means that no answer has come yet. A failed creation therefore stores
            // "?", which ends the wait at once and does not run into the time limit.
            id = g ? g->groupId() : "?";
        });
        EXPECT_TRUE(waitUntil([&] { return !id.empty(); }));
        return id;
    }
    std::shared_ptr<PublicGroupListViewController> openList() {
        auto list = std::make_shared<PublicGroupListViewController>();
        push(list);
        // Pushing the list starts its first load. Waiting for it to end means that callers see the
        // rows of a finished fetch.
        EXPECT_TRUE(waitUntil([&] { return !list->isLoading(); }));
        driver->pump();
        return list;
    }
    // The names keep the order of the data source, so a position in this vector is also the table
    // row to tap.
    std::vector<std::string> rows(const std::shared_ptr<PublicGroupListViewController>& list) {
        std::vector<std::string> out;
        for (const auto& g : list->dataSource()) out.push_back(PublicGroupDetailViewController::displayName(*g));
        return out;
    }
    bool listed(const std::shared_ptr<PublicGroupListViewController>& list, const std::string& name) {
        auto r = rows(list);
        return std::find(r.begin(), r.end(), name) != r.end();
    }
    void pullToRefresh(const std::shared_ptr<PublicGroupListViewController>& list) {
        driver->pullToRefresh(*list->tableView());
        // Loading also ends when the fetch fails, so this helper serves failed refreshes too, and
        // the caller checks what became of the rows.
        EXPECT_TRUE(waitUntil([&] { return !list->isLoading(); }));
        driver->pump();
    }
    // Opens the detail of a listed group by tapping its row.
    std::shared_ptr<PublicGroupDetailViewController> openDetail(const std::shared_ptr<PublicGroupListViewController>& list,
                                                                const std::string& name) {
        auto r = rows(list);
        auto it = std::find(r.begin(), r.end(), name);
        EXPECT_NE(it, r.end());
        // The failed expectation above does not stop the function. Without this return, the
        // position of end() would be tapped as a row after the last.
        if (it == r.end()) return nullptr;
        EXPECT_TRUE(driver->tapRow(*list->tableView(), {0, int(it - r.begin())}));
        // The detail slides in, and it is the top screen to work with only once the animation is
        // over.
        driver->advance(1);
        auto detail = std::dynamic_pointer_cast<PublicGroupDetailViewController>(nav->topViewController());
        EXPECT_TRUE(detail);
        if (!detail) return nullptr;
        EXPECT_TRUE(waitUntil([&] { return detail->group() != nullptr; }));
        // The group may arrive before the loading overlay is gone, so both are awaited. An overlay
        // with another text does not hold up the wait.
        EXPECT_TRUE(waitUntil([&] { return driver->overlays().empty() || !driver->findByText("加载数据..."); }));
        driver->pump();
        return detail;
    }
    std::shared_ptr<im::Client> owner;
};

TEST_F(PublicGroupsTest, TheListFollowsNewGroupsAndAFailedRefreshKeepsIt) {
    const std::string open = "开放" + suffix, approval = "审核" + suffix;
    makeGroup(owner, open, im::GroupStyle::PublicOpenJoin);
    makeGroup(owner, "私有" + suffix, im::GroupStyle::PrivateMembersInvite);
    auto list = openList();
    EXPECT_EQ(list->title(), "公有群组");
    EXPECT_TRUE(listed(list, open));
    EXPECT_FALSE(listed(list, "私有" + suffix)) << "private groups are not listed";
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(list->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->imageView()->image()->name(), PublicGroupListViewController::kPublicHead);

    // A group made after the list loaded shows after a pull.
    makeGroup(owner, approval, im::GroupStyle::PublicNeedsApproval);
    // The list is a snapshot of the last fetch: a new group is not pushed to it and appears only
    // after the pull below.
    EXPECT_FALSE(listed(list, approval));
    pullToRefresh(list);
    EXPECT_TRUE(listed(list, approval));
    EXPECT_FALSE(list->slimeView()->isRefreshing()) << "the pull ends at once";

    // The session ends: the refresh fails, the rows stay and the user is told.
    const auto before = rows(list);
    // The rows are copied before the sign-out, so the comparison after the failed pull is against
    // the last good state.
    bool out = false;
    client->signOut([&](auto, auto) { out = true; });
    ASSERT_TRUE(waitUntil([&] { return out; }));
    pullToRefresh(list);
    // A failed fetch must not clear the list first, or the user would lose rows that are still
    // useful.
    EXPECT_EQ(rows(list), before);
    EXPECT_TRUE(driver->findByText(PublicGroupListViewController::kLoadFailed));
    EXPECT_FALSE(driver->findByText("加载数据...")) << "no overlay left behind";
}

TEST_F(PublicGroupsTest, JoiningAnOpenGroupAndApplyingToAnApprovalGroup) {
    const std::string open = "开放" + suffix, approval = "审核" + suffix;
    makeGroup(owner, open, im::GroupStyle::PublicOpenJoin, "夜班的摄像头都在这里");
    const std::string approvalId = makeGroup(owner, approval, im::GroupStyle::PublicNeedsApproval);
    auto heard = std::make_shared<Applications>();
    // The owner's client has to listen before anything is sent, or the application could arrive
    // unheard.
    owner->addDelegate(heard);
    auto list = openList();

    auto detail = openDetail(list, open);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), open);
    EXPECT_EQ(detail->nameLabel()->text(), open);
    auto button = detail->footerButton();
    EXPECT_TRUE(button->isEnabled());
    // The first row names the owner, and the second holds the description given when the group was
    // made.
    EXPECT_EQ(detail->tableView()->cellForRow({0, 0})->detailTextLabel()->text(), "owner" + suffix);
    EXPECT_EQ(detail->tableView()->cellForRow({0, 1})->detailTextLabel()->text(), "夜班的摄像头都在这里");
    ASSERT_TRUE(driver->tap(*button));
    // Joining an open group takes effect at once and returns to the list, while applying to an
    // approval group leaves the detail open.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list; }));
    driver->advance(1);
    // Now a member: the detail says so.
    detail = openDetail(list, open);
    ASSERT_TRUE(detail);
    // Membership may become known after the group itself, so the button's state is awaited and not
    // checked straight away.
    ASSERT_TRUE(waitUntil([&] { return !detail->footerButton()->isEnabled(); }));
    EXPECT_EQ(detail->footerButton()->titleForState(kit::ControlState::Disabled).value_or(""), "已加入");
    // The detail is left by hand here, because openDetail taps a row and needs the list on top.
    ASSERT_TRUE(driver->tapBarButton(*detail->navigationItem().leftBarButtonItem()));
    driver->advance(1);

    // The approval group asks for a message; cancel sends nothing, an empty message sends "".
    detail = openDetail(list, approval);
    // The same button now prompts for a message first, because this group's style asks for the
    // owner's approval.
    ASSERT_TRUE(detail);
    ASSERT_TRUE(driver->tap(*detail->footerButton()));
    auto prompt = topAlert();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->message(), "说点啥子吧");
    ASSERT_TRUE(driver->tap(*prompt, prompt->cancelButtonIndex()));
    // Cancelling leaves the button usable, so a second tap brings up a new prompt, which has to be
    // fetched again.
    ASSERT_TRUE(driver->tap(*detail->footerButton()));
    prompt = topAlert();
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(driver->tap(*prompt, prompt->firstOtherButtonIndex()));
    ASSERT_TRUE(waitUntil([&] { return driver->findByText("申请已发送") != nullptr; }));
    // The notice on screen tells only the applicant's half. Waiting for the owner's record shows
    // that the application really reached the other side.
    ASSERT_TRUE(waitUntil([&] { return heard->received.size() == 1; }));
    EXPECT_EQ(heard->received[0], std::make_pair(me, std::string()));
    EXPECT_EQ(nav->topViewController(), detail) << "applying stays";

    // Applying again to a group one is already in: the server refuses with its reason.
    ASSERT_FALSE(owner->acceptJoinApplication(approvalId, me, approval));
    // The owner has just accepted the application, but the open detail still offers to apply. That
    // makes it possible to send a request which the server has to refuse.
    ASSERT_TRUE(driver->tap(*detail->footerButton()));
    prompt = topAlert();
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(driver->type(*prompt, 0, "再来"));
    ASSERT_TRUE(driver->tap(*prompt, prompt->firstOtherButtonIndex()));
    // The server's own reason is shown to the user and not replaced by a general failure text.
    ASSERT_TRUE(waitUntil([&] { return driver->findByText("already a member") != nullptr; }));
    // The delegate is taken off by its address while it still exists, because the owner's client
    // lives on in the fixture.
    owner->removeDelegate(heard.get());
}

TEST_F(PublicGroupsTest, ADetailThatCannotBeFetchedSaysSoAndOffersNothing) {
    // The detail is pushed directly with an id for which the fetch fails. openDetail is no use
    // here, since it waits for a group that never comes.
    auto detail = std::make_shared<PublicGroupDetailViewController>("999999999");
    push(detail);
    ASSERT_TRUE(waitUntil([&] { return driver->findByText(PublicGroupDetailViewController::kFetchFailed) != nullptr; }));
    driver->pump();
    EXPECT_FALSE(detail->group());
    // Without a group there is nothing to join, so the button has to stay off after the failure.
    EXPECT_FALSE(detail->footerButton()->isEnabled());
    EXPECT_EQ(detail->nameLabel()->text(), "");
    EXPECT_FALSE(driver->findByText("加载数据..."));
}

TEST_F(PublicGroupsTest, AScreenGoneBeforeTheAnswersDropsThem) {
    std::weak_ptr<PublicGroupListViewController> gone;
    {
        auto list = std::make_shared<PublicGroupListViewController>();
        gone = list;
        push(list);
        // The list is popped right after the push, before its fetch has been waited for, so the
        // answer can find the screen already gone.
        nav->popViewController(false);
        driver->pump();
    }
    // The fetch's answer comes back on the same link as this one.
    bool sentinel = false;
    client->fetchPublicGroups([&](auto, auto) { sentinel = true; });
    ASSERT_TRUE(waitUntil([&] { return sentinel; }));
    // The first fetch has been answered by now, so an expired pointer shows that its callback did
    // not keep the list alive.
    EXPECT_TRUE(gone.expired());
}

TEST_F(PublicGroupsTest, APullWhileTheFirstLoadIsOutLeavesNoOverlay) {
    makeGroup(owner, "开放" + suffix, im::GroupStyle::PublicOpenJoin);
    auto list = std::make_shared<PublicGroupListViewController>();
    push(list);
    // Pulled at once: the first load may still be out, and is not asked twice.
    driver->pullToRefresh(*list->tableView());
    ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
    // Time passes so that overlays on their way out can finish before they are counted.
    driver->advance(1);
    EXPECT_TRUE(driver->overlays().empty()) << "every wait has ended";
    EXPECT_TRUE(listed(list, "开放" + suffix));
}

// The height is a plain function of text, font and width, so this test needs no server and no
// screen.
TEST(PublicGroupTexts, TheDescriptionRowGrowsWithItsText) {
    const kit::Font font = kit::Font::system(17);
    // 50 is the smallest height, and it holds for an empty text as well as for a single line.
    EXPECT_EQ(PublicGroupDetailViewController::descriptionHeight("", font, 210), 50);
    EXPECT_EQ(PublicGroupDetailViewController::descriptionHeight("短", font, 210), 50);
    const std::string longText(120, 'w');
    const double h = font.measure(longText, kit::Size(210, 0), kit::LineBreakMode::CharWrap).height;
    // The row is the text's height plus 20, with a minimum of 50, so only a text higher than 30
    // gets past the minimum. Without this check the next line could fail for a reason that has
    // nothing to do with the rule.
    ASSERT_GT(h, 30);
    EXPECT_EQ(PublicGroupDetailViewController::descriptionHeight(longText, font, 210), h + 20);
}

// The description row is as tall as its text drawn in the row's own font and width, with room
// to spare, however long the text.
TEST_F(PublicGroupsTest, TheDescriptionRowHoldsItsWholeText) {
    // The lengths run from one character to several lines. The run of 90 letters has no space to
    // break at, so it only fits if lines may break between any two characters.
    const std::vector<std::string> descriptions = {
        "短", "摄像头故障报修，管理员审核后加入", std::string(90, 'w'),
        "夜班巡逻的同事请在这里交接：每晚八点前把当天的巡检报告发到群里，发现摄像头离线请立即报修并注明位置",
    };
    for (size_t i = 0; i < descriptions.size(); ++i)
        makeGroup(owner, "简介" + std::to_string(i) + suffix, im::GroupStyle::PublicOpenJoin, descriptions[i]);
    auto list = openList();
    for (size_t i = 0; i < descriptions.size(); ++i) {
        SCOPED_TRACE(descriptions[i]);
        auto detail = openDetail(list, "简介" + std::to_string(i) + suffix);
        ASSERT_TRUE(detail);
        window->layoutIfNeeded();
        auto cell = detail->tableView()->cellForRow({0, 1});
        ASSERT_TRUE(cell);
        auto label = cell->detailTextLabel();
        ASSERT_EQ(label->text(), descriptions[i]);
        ASSERT_TRUE(driver->isVisible(*label));
        // The text is measured in the label's real font and at its real width. A height worked out
        // for another font or width would show up here as cut-off lines.
        const double text =
            label->font().measure(label->text(), kit::Size(label->frame().width(), 0), kit::LineBreakMode::CharWrap).height;
        EXPECT_GE(label->frame().height(), text) << "the label holds its lines";
        // A text 20 high needs only 40, so the minimum of 50 applies; a text 60 high needs a row
        // of at least 80.
        EXPECT_GE(cell->frame().height(), std::max(50.0, text + 20)) << "the row holds the label with room";
        ASSERT_TRUE(driver->tapBarButton(*detail->navigationItem().leftBarButtonItem()));
        driver->advance(1);
    }
}

// A searched list refilled 500 times while searches run: the filter works on
// the rows taken at each keystroke (thread sanitizer pass).
TEST_F(PublicGroupsTest, ASearchedListRefilledWhileSearchesRun) {
    for (int i = 0; i < 20; ++i) makeGroup(owner, "巡逻" + std::to_string(i) + suffix, im::GroupStyle::PublicOpenJoin);
    auto list = openList();
    auto field = list->searchBar()->textField();
    int refills = 0;
    for (int i = 0; i < 500; ++i) {
        // Two different texts take turns, so each round starts a new search; both occur in the
        // groups' names.
        ASSERT_TRUE(driver->type(*field, i % 2 ? "1" : "巡"));
        // The keystroke's search may still be running while the rows are refilled.
        ASSERT_TRUE(driver->tap(*list->searchBar()->cancelButton()));
        // Cancelling has emptied the field, so the next round's text is not added to this one. The
        // refill then starts without waiting for the search, which is the overlap this test is
        // after.
        driver->pullToRefresh(*list->tableView());
        ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
        ++refills;
    }
    EXPECT_EQ(refills, 500);
    ASSERT_TRUE(driver->type(*field, "巡逻1"));
    // The rows numbered 0 and 2 to 9 drop out, which leaves 1 and the ten from 10 to 19. Waiting
    // for the exact count also passes over results left from the rounds before.
    ASSERT_TRUE(waitUntil([&] { return list->searchController()->resultsSource().size() == 11; }));  // 1, 10..19
}

}  // namespace
