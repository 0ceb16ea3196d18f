// The user's groups against the messaging server, driven through the window:
// the list after creating a group on the form, joining a public group from
// its detail and leaving; a failed refresh keeps the rows and says so; search
// by subject; a tap opens the group's chat; a screen gone before the answer;
// a searched list refilled while searches run.
#include <gtest/gtest.h>

#include <algorithm>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/CreateGroupViewController.h"
#include "VyrSDK/MessagingService/UI/groups/lists/GroupListViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupListViewController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"
#include "tests/VyrSDK/MessagingService/ChatScreenTest.h"
#include "tests/VyrSDK/MessagingService/ListSearch.h"

namespace {

// Fixture with two sides: `client`, the user behind the screens, and `owner`, a second peer whose
// groups that user is not in until joining. The helpers read the table's cells rather than the
// controller's data, so a row counts only once the table would show it.
class GroupListTest : public chattest::ChatScreenTest {
protected:
    void SetUp() override {
        chattest::ChatScreenTest::SetUp();
        // The base set-up has to run first, since `peer` and `suffix` are inherited from it.
        owner = peer("owner" + suffix);
    }
    std::string makeGroup(const std::shared_ptr<im::Client>& by, const std::string& subject, im::GroupStyle style) {
        std::string id;
        by->createGroup(subject, "", {}, "", {style, 0}, [&](im::GroupPtr g, im::OptError) {
            // A failed creation stores "?" instead of leaving the id empty, so the wait below ends
            // on either answer. The caller then gets "?" as the id.
            id = g ? g->groupId() : "?";
        });
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(waitUntil([&] { return !id.empty(); }));
        return id;
    }
    std::shared_ptr<GroupListViewController> openList() {
        auto list = std::make_shared<GroupListViewController>();
        push(list);
        return list;
    }
    static std::vector<std::string> rows(GroupListViewController& list) {
        std::vector<std::string> out;
        auto table = list.tableView();
        for (int r = 0; r < table->numberOfRowsInSection(0); ++r)
            out.push_back(table->cellForRow({0, r})->textLabel()->text());
        return out;
    }
    // The whole text must be equal, so callers pass the subject with its suffix.
    static bool listed(GroupListViewController& list, const std::string& name) {
        auto r = rows(list);
        return std::find(r.begin(), r.end(), name) != r.end();
    }
    // Gives the first match, or -1 when the name is absent. As -1 is no valid row, the tests wait
    // for `listed` before they build an index path from this.
    static int rowOf(GroupListViewController& list, const std::string& name) {
        auto r = rows(list);
        auto it = std::find(r.begin(), r.end(), name);
        return it == r.end() ? -1 : int(it - r.begin());
    }
    std::shared_ptr<im::Client> owner;
};

TEST_F(GroupListTest, TheListFollowsCreatingJoiningAndLeaving) {
    const std::string open = "开放" + suffix, made = "值班" + suffix;
    // Created by the other peer before the list opens, so the empty list checked below also shows
    // that a public group the user has not joined stays out.
    const std::string openId = makeGroup(owner, open, im::GroupStyle::PublicOpenJoin);
    auto list = openList();
    EXPECT_EQ(list->title(), "群组");
    EXPECT_TRUE(rows(*list).empty());
    // Fatal, because both buttons are indexed below.
    ASSERT_EQ(list->navigationItem().rightBarButtonItems().size(), 2u);

    // Creating on the form reached from the bar's rightmost button.
    ASSERT_TRUE(driver->tapBarButton(*list->navigationItem().rightBarButtonItems()[0]));
    driver->advance(1);
    auto form = std::dynamic_pointer_cast<CreateGroupViewController>(nav->topViewController());
    ASSERT_TRUE(form);
    ASSERT_TRUE(driver->type(*form->textField(), made));
    ASSERT_TRUE(driver->tapBarButton(*form->rightItem()));
    driver->advance(1);
    auto picker = std::dynamic_pointer_cast<ContactSelectionViewController>(nav->topViewController());
    ASSERT_TRUE(picker);
    // No contact is picked before this tap, so the group is created without invitees.
    ASSERT_TRUE(driver->tap(*picker->doneButton()));
    ASSERT_TRUE(waitUntil([&] { return driver->findByText("创建群组成功") != nullptr; }));
    // The list took the new group in from the library's event.
    ASSERT_TRUE(waitUntil([&] { return listed(*list, made); }));
    driver->advance(1);
    ASSERT_EQ(nav->topViewController(), list) << "the form goes back to the list";
    // The row is looked up by name, so the test does not depend on where the list puts a new
    // group.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(list->tableView()->cellForRow({0, rowOf(*list, made)}));
    ASSERT_TRUE(cell);
    // Only the subject was filled in on the form, so this also fixes what its untouched settings
    // produce: a group with the private head.
    EXPECT_EQ(cell->imageView()->image()->name(), GroupListViewController::kPrivateHead);

    // Joining an open group from the public groups reached from the bar's other button.
    ASSERT_TRUE(driver->tapBarButton(*list->navigationItem().rightBarButtonItems()[1]));
    driver->advance(1);
    auto publicList = std::dynamic_pointer_cast<PublicGroupListViewController>(nav->topViewController());
    ASSERT_TRUE(publicList);
    ASSERT_TRUE(waitUntil([&] { return !publicList->isLoading(); }));
    driver->pump();
    // The public list may hold groups besides this one, so the row is found by group id. The data
    // index serves as the table row, which needs the two to run one to one. Without a match `at`
    // stays -1 and the check after the loop stops the test.
    int at = -1;
    for (size_t i = 0; i < publicList->dataSource().size(); ++i)
        if (publicList->dataSource()[i]->groupId() == openId) at = int(i);
    ASSERT_GE(at, 0);
    ASSERT_TRUE(driver->tapRow(*publicList->tableView(), {0, at}));
    driver->advance(1);
    auto detail = std::dynamic_pointer_cast<PublicGroupDetailViewController>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(waitUntil([&] { return detail->footerButton()->isEnabled(); }));
    ASSERT_TRUE(driver->tap(*detail->footerButton()));
    // Nothing taps back here: the detail page has to leave by itself once the join is through.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == publicList; }));
    driver->advance(1);
    ASSERT_TRUE(driver->tapBarButton(*publicList->navigationItem().leftBarButtonItem()));
    driver->advance(1);
    ASSERT_EQ(nav->topViewController(), list);
    // The list was not pulled, so the joined group must reach it without a refresh by the user.
    ASSERT_TRUE(waitUntil([&] { return listed(*list, open); }));
    cell = std::dynamic_pointer_cast<BaseTableViewCell>(list->tableView()->cellForRow({0, rowOf(*list, open)}));
    EXPECT_EQ(cell->imageView()->image()->name(), GroupListViewController::kPublicHead);

    // Leaving: the row goes.
    bool left = false;
    // Called on the client and not through a screen, so the list can learn of it only from the
    // library.
    client->leaveGroup(openId, [&](auto, auto, im::OptError e) {
        EXPECT_FALSE(e);
        left = true;
    });
    // Both conditions share one wait because the completion and the row's removal may come in
    // either order.
    ASSERT_TRUE(waitUntil([&] { return left && !listed(*list, open); }));
    EXPECT_TRUE(listed(*list, made));
}

TEST_F(GroupListTest, APullFetchesTheGroupsAndAFailedOneKeepsTheRows) {
    const std::string a = "甲" + suffix, b = "乙" + suffix;
    makeGroup(client, a, im::GroupStyle::PrivateOwnerInvites);
    makeGroup(client, b, im::GroupStyle::PublicOpenJoin);
    auto list = openList();
    ASSERT_TRUE(waitUntil([&] { return listed(*list, a) && listed(*list, b); }));

    driver->pullToRefresh(*list->tableView());
    EXPECT_FALSE(list->slimeView()->isRefreshing()) << "the pull ends at once";
    ASSERT_TRUE(waitUntil([&] { return !list->isFetching(); }));
    driver->pump();
    // A refill has to replace the rows: appending the two fetched groups to the two already shown
    // would give four.
    EXPECT_EQ(rows(*list).size(), 2u);
    EXPECT_FALSE(driver->findByText(GroupListViewController::kRefreshFailed));

    // The session ends: the fetch fails, the rows stay and the user is told.
    const auto before = rows(*list);
    bool out = false;
    client->signOut([&](auto, auto) { out = true; });
    // The sign-out must be complete before the pull, or the fetch could still succeed.
    ASSERT_TRUE(waitUntil([&] { return out; }));
    driver->pullToRefresh(*list->tableView());
    driver->pullToRefresh(*list->tableView());  // a second pull while the first is out asks nothing more
    ASSERT_TRUE(waitUntil([&] { return !list->isFetching(); }));
    driver->pump();
    // Compares texts and order, not just the count.
    EXPECT_EQ(rows(*list), before);
    EXPECT_TRUE(driver->findByText(GroupListViewController::kRefreshFailed));
    driver->advance(3);
    EXPECT_TRUE(driver->overlays().empty()) << "the hint goes by itself";
}

TEST_F(GroupListTest, ATapOpensTheGroupChatFromTheListAndFromTheSearch) {
    const std::string east = "东门" + suffix, west = "西门" + suffix;
    const std::string eastId = makeGroup(client, east, im::GroupStyle::PrivateOwnerInvites);
    makeGroup(client, west, im::GroupStyle::PublicNeedsApproval);
    auto list = openList();
    ASSERT_TRUE(waitUntil([&] { return listed(*list, east) && listed(*list, west); }));

    ASSERT_TRUE(driver->tapRow(*list->tableView(), {0, rowOf(*list, east)}));
    driver->advance(1);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    // The chat is addressed by the group id, while its title below is the subject.
    EXPECT_EQ(chat->chatter(), eastId);
    EXPECT_TRUE(chat->isChatGroup());
    EXPECT_EQ(chat->title(), east);
    // Popped without animation, so the list is on top again before the search starts.
    nav->popViewController(false);
    driver->pump();

    // Search by subject: the results show the subject and the head by the public flag.
    auto nameOf = [](kit::TableViewCell* c) { return c->textLabel()->text(); };
    auto display = list->searchController();
    // The character is in both subjects, so both rows are expected; the next query matches only 西门
    // and leaves one.
    ASSERT_TRUE(imscreens::SearchFor(*driver, *list->searchBar(), *display, "门", {east, west}, nameOf));
    ASSERT_TRUE(imscreens::SearchFor(*driver, *list->searchBar(), *display, "西", {west}, nameOf));
    auto result = std::dynamic_pointer_cast<BaseTableViewCell>(display->searchResultsTableView()->cellForRow({0, 0}));
    ASSERT_TRUE(result);
    // This group needs approval to join, yet it counts as public for the picture.
    EXPECT_EQ(result->imageView()->image()->name(), GroupListViewController::kPublicHead);
    ASSERT_TRUE(imscreens::SearchFor(*driver, *list->searchBar(), *display, "东", {east}, nameOf));
    // Row 0 here counts within the results. Resolving it against the full list could open the
    // other group, which the chatter check below would catch.
    ASSERT_TRUE(driver->tapRow(*display->searchResultsTableView(), {0, 0}));
    driver->advance(1);
    chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), eastId);
    EXPECT_TRUE(chat->isChatGroup());
}

TEST_F(GroupListTest, AScreenGoneBeforeTheAnswersDropsThem) {
    std::weak_ptr<GroupListViewController> gone;
    {
        // The strong reference ends with this block. After the pop, only something still holding
        // the screen, such as the pending fetch's callback, could keep it alive.
        auto list = openList();
        gone = list;
        driver->pullToRefresh(*list->tableView());
        nav->popViewController(false);
        driver->pump();
    }
    // Shows that neither the navigation stack nor the unanswered fetch owns the screen.
    EXPECT_TRUE(gone.expired());
    // The fetch's answer and the event it raises come back on the same link as this one.
    bool sentinel = false;
    client->fetchMyGroups([&](auto, auto) { sentinel = true; });
    ASSERT_TRUE(waitUntil([&] { return sentinel; }));
    // A group event raised after the screen is gone: a listener left registered would be called
    // here. The test has no further check, as touching the dead screen would show as a crash or a
    // sanitizer report.
    makeGroup(client, "迟到" + suffix, im::GroupStyle::PrivateOwnerInvites);
}

// A searched list refilled many times while searches run: the filter works on
// the rows taken at each keystroke (thread sanitizer pass).
TEST_F(GroupListTest, ASearchedListRefilledWhileSearchesRun) {
    for (int i = 0; i < 12; ++i)
        makeGroup(client, "巡逻" + std::to_string(i) + suffix, im::GroupStyle::PrivateOwnerInvites);
    auto list = openList();
    ASSERT_TRUE(waitUntil([&] { return list->dataSource().size() == 12; }));
    auto field = list->searchBar()->textField();
    // Even rounds type a character found in all twelve subjects and odd rounds a digit, so the
    // filter's result changes from round to round.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(driver->type(*field, i % 2 ? "1" : "巡"));
        // The keystroke's search may still be running while the rows are refilled.
        ASSERT_TRUE(driver->tap(*list->searchBar()->cancelButton()));
        driver->pullToRefresh(*list->tableView());
        // Waits for the fetch only, not for the search, which leaves the two free to overlap.
        ASSERT_TRUE(waitUntil([&] { return !list->isFetching(); }));
    }
    // A last search on the settled list, whose result must not be overwritten by one from an
    // earlier round. With the prefix in the query, a 1 inside the suffix cannot add matches.
    ASSERT_TRUE(driver->type(*field, "巡逻1"));
    ASSERT_TRUE(waitUntil([&] { return list->searchController()->resultsSource().size() == 3; }));  // 1, 10, 11
}

}  // namespace
