// The black list: the sections of blocked names (pinyin, "#" for names without
// one), the side index, and end to end through the messaging server: a
// blocked user's messages do not reach the user, a user unblocked by a swipe
// is heard again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VyrSDK/MessagingService/UI/contacts/BlackListViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "tests/VyrSDK/MessagingService/ImScreenTest.h"

namespace imscreens {
namespace {

// What reaches the shared client, in order.
struct BlInbox : im::ChatDelegate {
    std::vector<std::pair<std::string, std::string>> messages;  // (sender, text)
    void messageReceived(const im::MessagePtr& m) override {
        std::string text;
        for (const auto& b : m->bodies())
            if (auto t = std::dynamic_pointer_cast<im::TextBody>(b)) text += t->text();
        messages.emplace_back(m->from(), text);
    }
    bool has(const std::string& text) const {
        return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.second == text; });
    }
};

// The sections as (title, names), non-empty ones only.
using BlSections = std::vector<std::pair<std::string, std::vector<std::string>>>;

BlSections NonEmpty(const BlackListViewController& screen) {
    BlSections out;
    for (size_t s = 0; s < screen.dataSource().size(); ++s)
        if (!screen.dataSource()[s].empty()) out.emplace_back(screen.sectionTitles()[s], screen.dataSource()[s]);
    return out;
}

TEST(BlackListSortTest, NamesGoToTheSectionOfTheirPinyin) {
    struct Row {
        const char* name;
        std::vector<std::string> names;
        BlSections expected;
    };
    const Row rows[] = {
        {"nothing blocked: every section empty", {}, {}},
        {"names stay as they are, under their first letter",
         {"bob", "Alice", "zed", "al"},
         {{"A", {"al", "Alice"}}, {"B", {"bob"}}, {"Z", {"zed"}}}},
        {"Chinese names by their reading", {"张三", "李四", "zhang"}, {{"L", {"李四"}}, {"Z", {"zhang", "张三"}}}},
        {"digits and signs under #", {"9lives", "_x", "bob"}, {{"B", {"bob"}}, {"#", {"9lives", "_x"}}}},
        {"names with no reading at all under #, sorted as #",
         {"①", "", "★★", "amy"},
         {{"A", {"amy"}}, {"#", {"", "①", "★★"}}}},
        {"the order does not depend on the order given", {"b2", "b1", "B0"}, {{"B", {"B0", "b1", "b2"}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto screen = std::make_shared<BlackListViewController>();
        auto sections = screen->sortDataArray(row.names);
        ASSERT_EQ(sections.size(), 27u) << "A to Z and #, empty ones kept";
        ASSERT_EQ(screen->sectionTitles().size(), 27u);
        BlSections got;
        for (size_t s = 0; s < sections.size(); ++s)
            if (!sections[s].empty()) got.emplace_back(screen->sectionTitles()[s], sections[s]);
        EXPECT_EQ(got, row.expected);
    }
}

class BlackListTest : public ImScreenTest {
protected:
    void SetUp() override {
        ImScreenTest::SetUp();
        me = account("me");
        ASSERT_TRUE(signInShared(me));
        inbox = std::make_shared<BlInbox>();
        client->addDelegate(inbox);
    }
    void TearDown() override {
        client->removeDelegate(inbox.get());
        ImScreenTest::TearDown();
    }
    std::shared_ptr<BlackListViewController> ShowList() {
        auto screen = std::make_shared<BlackListViewController>();
        nav = showInNavigation(std::make_shared<kit::ViewController>());
        nav->pushViewController(screen, true);
        driver->advance(0.5);
        return screen;
    }
    // Sends and waits for the server's acceptance, so what is sent next comes after it.
    void Send(const std::shared_ptr<im::Client>& from, const std::string& text) {
        auto m = from->sendMessage(im::Message::create(me, {std::make_shared<im::TextBody>(text)}));
        ASSERT_TRUE(waitUntil([&] { return m->deliveryState() == im::DeliveryState::Delivered; })) << text;
    }
    // One more message from a user the list never blocked, over the same ordered
    // way to the shared client: what was sent before it has arrived once it has.
    void Sentinel(const std::shared_ptr<im::Client>& from, const std::string& text) {
        Send(from, text);
        ASSERT_TRUE(waitUntil([&] { return inbox->has(text); })) << "the sentinel never came";
    }
    // The header labels the table shows, top to bottom.
    std::vector<std::string> HeaderTitles(kit::TableView& table) {
        std::vector<std::string> out;
        for (int s = 0; s < table.numberOfSections(); ++s)
            if (auto h = table.headerViewForSection(s))
                for (auto& v : h->subviews())
                    if (auto l = std::dynamic_pointer_cast<kit::Label>(v)) out.push_back(l->text());
        return out;
    }
    // Taps the side index at the title of that position, through the window.
    void TapIndex(kit::TableView& table, int index) {
        const kit::Rect b = table.bounds();
        const double x = b.width() - kit::TableView::kSectionIndexWidth / 2;
        for (double y = 0; y < b.height(); y += 1) {
            if (table.sectionIndexAtPoint({x, y}) == index) {
                driver->tapAt(table.convertPointToWindow({b.minX() + x, b.minY() + y}));
                driver->advance(0.3);
                return;
            }
        }
        ADD_FAILURE() << "no index title " << index;
    }

    std::string me;
    std::shared_ptr<BlInbox> inbox;
    std::shared_ptr<kit::NavigationController> nav;
};

TEST_F(BlackListTest, NothingBlockedShowsNoRowsNoHeadersNoIndex) {
    auto screen = ShowList();
    EXPECT_EQ(screen->title(), "黑名单");
    auto table = screen->tableView();
    ASSERT_TRUE(table);
    int rows = 0;
    for (int s = 0; s < table->numberOfSections(); ++s) rows += table->numberOfRowsInSection(s);
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(HeaderTitles(*table).empty());
    EXPECT_TRUE(table->sectionIndexTitles().empty());
    EXPECT_FALSE(screen->slimeView()->isRefreshing()) << "the first load ends its refresh at once";
}

TEST_F(BlackListTest, ABlockedUserIsNotHeardUntilUnblockedBySwipe) {
    const std::string ann = account("ann"), zed = account("zed"), nine = account("9lives"), bob = account("bob");
    for (const auto& u : {ann, zed, nine}) ASSERT_FALSE(client->blockUser(u));
    auto annClient = peer(ann);
    auto bobClient = peer(bob);

    // Blocked: ann's message is not delivered; bob's sentinel, sent after it, is.
    Send(annClient, "blocked?");
    Sentinel(bobClient, "sentinel 1");
    EXPECT_FALSE(inbox->has("blocked?"));

    auto screen = ShowList();
    auto table = screen->tableView();
    EXPECT_EQ(NonEmpty(*screen), (BlSections{{"A", {ann}}, {"Z", {zed}}, {"#", {nine}}}));
    EXPECT_EQ(HeaderTitles(*table), (std::vector<std::string>{"A", "Z", "#"}));
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "Z", "#"}));
    auto annCell = table->cellForRow({0, 0});
    ASSERT_TRUE(annCell);
    EXPECT_EQ(annCell->textLabel()->text(), ann) << "the user name itself, no nick name";
    ASSERT_TRUE(annCell->imageView()->image());
    EXPECT_EQ(table->rectForRow({0, 0}).height(), 50);

    // Swiped away: unblocked in the library and on the server.
    ASSERT_TRUE(driver->swipeToDelete(*table, {0, 0}));
    driver->advance(0.5);
    EXPECT_EQ(NonEmpty(*screen), (BlSections{{"Z", {zed}}, {"#", {nine}}}));
    EXPECT_EQ(HeaderTitles(*table), (std::vector<std::string>{"Z", "#"}));
    EXPECT_EQ(client->blockedUsers(), (std::vector<std::string>{zed, nine}));
    Send(annClient, "now?");
    ASSERT_TRUE(waitUntil([&] { return inbox->has("now?"); })) << "unblocked, ann is heard again";
    EXPECT_FALSE(inbox->has("blocked?")) << "what came while blocked stays undelivered";

    // zed stays blocked.
    auto zedClient = peer(zed);
    Send(zedClient, "still blocked?");
    Sentinel(bobClient, "sentinel 2");
    EXPECT_FALSE(inbox->has("still blocked?"));
}

TEST_F(BlackListTest, PullToRefreshShowsTheListAsTheLibraryHoldsIt) {
    const std::string ann = account("ann"), bob = account("bob");
    ASSERT_FALSE(client->blockUser(ann));
    auto screen = ShowList();
    EXPECT_EQ(NonEmpty(*screen), (BlSections{{"A", {ann}}}));
    // Blocked elsewhere (the contact list) while the screen shows.
    ASSERT_FALSE(client->blockUser(bob));
    EXPECT_EQ(NonEmpty(*screen), (BlSections{{"A", {ann}}})) << "not read again by itself";
    driver->pullToRefresh(*screen->tableView());
    EXPECT_EQ(NonEmpty(*screen), (BlSections{{"A", {ann}}, {"B", {bob}}}));
    EXPECT_FALSE(screen->slimeView()->isRefreshing());
}

TEST_F(BlackListTest, TheIndexLeadsToTheSectionOfItsTitle) {
    // Enough names under A that the table scrolls; one under M and one under Z.
    std::vector<std::string> names;
    for (int i = 0; i < 14; ++i) names.push_back(account("a" + std::to_string(10 + i) + "x"));
    names.push_back(account("mia"));
    names.push_back(account("zoe"));
    for (const auto& n : names) ASSERT_FALSE(client->blockUser(n));
    auto screen = ShowList();
    auto table = screen->tableView();
    ASSERT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "M", "Z"}));
    struct Row {
        int index;
        int section;
    };
    for (Row row : {Row{1, 12}, Row{2, 25}, Row{0, 0}}) {
        SCOPED_TRACE(table->sectionIndexTitles()[size_t(row.index)]);
        TapIndex(*table, row.index);
        const double maxOffset = std::max(0.0, table->contentSize().height - table->bounds().height());
        const double expected = std::min(table->rectForSection(row.section).minY(), maxOffset);
        EXPECT_NEAR(table->contentOffset().y, expected, 1.0);
        // The section's header is in sight.
        EXPECT_TRUE(table->headerViewForSection(row.section));
    }
}

TEST_F(BlackListTest, AnUnblockTheLibraryRefusesKeepsTheListAsTheLibraryHoldsIt) {
    const std::string ann = account("ann");
    ASSERT_FALSE(client->blockUser(ann));
    auto screen = ShowList();
    ASSERT_EQ(NonEmpty(*screen), (BlSections{{"A", {ann}}}));
    // The session ends under the screen: the library refuses to unblock.
    bool done = false;
    client->signOut([&](auto, auto) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(driver->swipeToDelete(*screen->tableView(), {0, 0}));
    driver->advance(0.2);
    bool hinted = false;
    for (const auto& o : driver->overlays()) hinted |= !o->labelText().empty();
    EXPECT_TRUE(hinted) << "the refusal is said";
    EXPECT_EQ(NonEmpty(*screen), BlSections{}) << "signed out, the library lists no one";
    // Signed in again, ann is still blocked on the server.
    ASSERT_TRUE(signInShared(me));
    ASSERT_TRUE(waitUntil([&] { return client->blockedUsers() == std::vector<std::string>{ann}; }));
    driver->pullToRefresh(*screen->tableView());
    EXPECT_EQ(NonEmpty(*screen), (BlSections{{"A", {ann}}}));
}

}  // namespace
}  // namespace imscreens
