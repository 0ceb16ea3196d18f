// The conversation list against the messaging server: messages of every kind
// from other users become rows newest first with their summaries and unread
// badges; a tap opens the chat and reads it; a swipe removes the conversation
// but keeps its messages; the search finds partners by name and groups by id;
// the list follows the library's events only while it is on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListCell.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "platform/im/LocalStore.h"
#include "platform/im/MediaCodec.h"
#include "platform/im/Message.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TestDriver.h"
#include "tests/VyrSDK/MessagingService/ImScreenTest.h"
#include "tests/VyrSDK/MessagingService/ListSearch.h"
#include "tests/support/media/MediaFixtures.h"

namespace imscreens {
namespace {

TEST(ChatListCellTest, TheBadgeShowsTheWholeCountInAFontByItsSize) {
    struct Row {
        const char* name;
        int64_t count;
        bool shown;
        double font;
    };
    const Row rows[] = {
        {"none", 0, false, 0},     {"below zero", -3, false, 0}, {"one", 1, true, 13},  {"nine", 9, true, 13},
        {"ten", 10, true, 12},     {"98", 98, true, 12},         {"99", 99, true, 10},  {"1000, no cap", 1000, true, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto cell = std::make_shared<ChatListCell>(kit::TableViewCellStyle::Default, "chatListCell");
        cell->setFrame(kit::Rect(0, 0, 320, ChatListCell::kRowHeight));
        cell->setUnreadCount(row.count);
        cell->layoutIfNeeded();
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        EXPECT_EQ(!cell->unreadLabel()->isHidden(), row.shown);
        if (!row.shown) continue;
        EXPECT_EQ(cell->unreadLabel()->text(), std::to_string(row.count));
        EXPECT_EQ(cell->unreadLabel()->font().pointSize(), row.font);
        // Selecting the row does not take the badge's red away.
        cell->setSelected(true);
        EXPECT_EQ(cell->unreadLabel()->backgroundColor(), kit::Color::red());
    }
}

TEST(ChatListCellTest, TheRowLaysOutItsPartsWhereTheyBelong) {
    auto cell = std::make_shared<ChatListCell>(kit::TableViewCellStyle::Default, "chatListCell");
    cell->setFrame(kit::Rect(0, 0, 320, ChatListCell::kRowHeight));
    cell->setName("ann");
    EXPECT_EQ(cell->textLabel()->text(), "ann") << "the name shows at once";
    cell->setDetailMsg("hello");
    cell->setTime("12:30");
    EXPECT_EQ(cell->detailLabel()->text(), "") << "other values wait for the layout";
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->detailLabel()->text(), "hello");
    EXPECT_EQ(cell->timeLabel()->text(), "12:30");
    EXPECT_EQ(cell->imageView()->frame(), kit::Rect(10, 7, 45, 45));
    EXPECT_EQ(cell->textLabel()->frame(), kit::Rect(65, 7, 175, 20));
    EXPECT_EQ(cell->detailLabel()->frame(), kit::Rect(65, 30, 175, 20));
    EXPECT_EQ(cell->timeLabel()->frame(), kit::Rect(240, 7, 80, 16));
    EXPECT_EQ(cell->lineView()->frame().minY(), cell->contentView()->bounds().height() - 1);
    EXPECT_EQ(ChatListCell::tableViewHeightForRow(), 60);
}

// What reaches the shared client.
struct ClInbox : im::ChatDelegate {
    int received = 0, unreadChanges = 0;
    void messageReceived(const im::MessagePtr&) override { ++received; }
    void unreadCountChanged() override { ++unreadChanges; }
};

// A row as the list shows it.
struct Shown {
    std::string name, detail;
    std::string badge;  // "" when hidden
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "{" << s.name << " | " << s.detail << " | " << s.badge << "}";
}

class ChatListTest : public ImScreenTest {
protected:
    void SetUp() override {
        ImScreenTest::SetUp();
        me = account("me");
        ASSERT_TRUE(signInShared(me));
        inbox = std::make_shared<ClInbox>();
        client->addDelegate(inbox);
    }
    void TearDown() override {
        client->removeDelegate(inbox.get());
        ImScreenTest::TearDown();
    }
    std::shared_ptr<ChatListViewController> ShowList() {
        auto screen = std::make_shared<ChatListViewController>();
        nav = showInNavigation(screen);
        return screen;
    }
    // Sends one message of these bodies to `to` and waits until the shared client has it.
    void Send(const std::shared_ptr<im::Client>& from, std::vector<im::BodyPtr> bodies, const std::string& to = "",
              bool group = false) {
        auto m = im::Message::create(to.empty() ? me : to, std::move(bodies));
        m->setIsGroup(group);
        const int before = inbox->received, changes = inbox->unreadChanges;
        from->sendMessage(m);
        ASSERT_TRUE(waitUntil([&] { return m->deliveryState() == im::DeliveryState::Delivered; }));
        // The unread change comes last of the events of a receipt: the list has heard them all.
        ASSERT_TRUE(waitUntil([&] { return inbox->received > before && inbox->unreadChanges > changes; }));
    }
    static im::BodyPtr Text(const std::string& t) { return std::make_shared<im::TextBody>(t); }
    std::vector<Shown> Rows(kit::TableView& table) {
        std::vector<Shown> out;
        for (int r = 0; r < table.numberOfRowsInSection(0); ++r) {
            driver->scrollRowIntoView(table, {0, r});
            auto cell = std::dynamic_pointer_cast<ChatListCell>(table.cellForRow({0, r}));
            if (!cell) {
                ADD_FAILURE() << "row " << r << " has no cell";
                continue;
            }
            cell->layoutIfNeeded();
            out.push_back({cell->textLabel()->text(), cell->detailLabel()->text(),
                           cell->unreadLabel()->isHidden() ? "" : cell->unreadLabel()->text()});
        }
        return out;
    }

    std::string me;
    std::shared_ptr<ClInbox> inbox;
    std::shared_ptr<kit::NavigationController> nav;
};

TEST_F(ChatListTest, EveryKindOfMessageIsSummarisedNewestFirstWithItsUnreadCount) {
    const std::string ann = account("ann"), bob = account("bob"), cat = account("cat"), dan = account("dan"),
                      eve = account("eve"), fay = account("fay");
    const auto root = std::filesystem::path(home.path());
    const std::string wav = (root / "voice.wav").string(), mp4 = (root / "clip.mp4").string();
    ASSERT_TRUE(im::MediaCodec::writeWav(wav, std::vector<int16_t>(8000, 1000), 8000));
    ASSERT_TRUE(im::test::writeTestVideo(mp4, 64, 48, 10));

    Send(peer(ann), {Text("早")});
    Send(peers.back(), {Text("你好[):]")});
    Send(peer(bob), {std::make_shared<im::ImageBody>(im::test::makePicture(64, 48), "image.jpg")});
    Send(peer(cat), {std::make_shared<im::VoiceBody>(std::make_shared<im::Voice>(im::Voice{wav, "audio", 1}))});
    Send(peer(dan), {std::make_shared<im::VideoBody>(im::VideoObject{mp4, "video.mp4"})});
    Send(peer(eve), {std::make_shared<im::LocationBody>(39.9, 116.4, "北京")});
    // The last body decides: a text followed by a picture reads as a picture.
    Send(peer(fay), {Text("看"), std::make_shared<im::ImageBody>(im::test::makePicture(32, 32), "image.jpg")});

    auto screen = ShowList();
    auto table = screen->tableView();
    EXPECT_EQ(Rows(*table), (std::vector<Shown>{{fay, "[图片]", "1"},
                                                {eve, "[位置]", "1"},
                                                {dan, "[视频]", "1"},
                                                {cat, "[声音]", "1"},
                                                {bob, "[图片]", "1"},
                                                {ann, "你好😊", "2"}}));
    // The list's order is the latest messages' times, newest first.
    std::vector<int64_t> stamps;
    for (const auto& c : screen->dataSource()) stamps.push_back(c->latestMessage()->timestamp());
    EXPECT_TRUE(std::is_sorted(stamps.rbegin(), stamps.rend()));
    auto first = std::dynamic_pointer_cast<ChatListCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->timeLabel()->text().empty());
    EXPECT_EQ(first->placeholderImage()->name(), ChatListViewController::kSingleHead);
    EXPECT_EQ(table->rectForRow({0, 1}).height(), 60);

    // On screen, a new message moves its conversation to the top with its count.
    Send(peers.front(), {Text("还在吗")});
    ASSERT_TRUE(waitUntil([&] { return screen->dataSource().front()->chatter() == ann; }));
    EXPECT_EQ(Rows(*table).front(), (Shown{ann, "还在吗", "3"}));

    // A tap opens the chat, titled by the partner, and reads the conversation.
    ASSERT_TRUE(driver->tapRow(*table, {0, 0}));
    driver->advance(0.6);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->title(), ann);
    EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
    EXPECT_EQ(client->conversation(ann, false)->unreadMessagesCount(), 0);
    ASSERT_TRUE(driver->tapBarButton(*chat->navigationItem().leftBarButtonItem()));
    driver->advance(0.6);
    ASSERT_EQ(nav->topViewController(), screen);
    EXPECT_EQ(Rows(*table).front(), (Shown{ann, "还在吗", ""})) << "read: no badge after coming back";
}

// Latest messages at the same millisecond keep the library's order (the order the
// conversations were made); a conversation without messages goes last.
TEST_F(ChatListTest, EqualTimesKeepTheLibrarysOrder) {
    const std::string tie = account("tie");
    bool out = false;
    client->signOut([&](auto, auto) { out = true; });
    ASSERT_TRUE(waitUntil([&] { return out; }));
    {
        im::LocalStore store(client->options().home / "users" / tie);
        const std::pair<const char*, int64_t> made[] = {{"c1", 100}, {"c2", 200}, {"empty", -1}, {"c3", 100},
                                                        {"c4", 100}, {"c5", 300}};
        for (const auto& [chatter, stamp] : made) {
            store.ensureConversation(chatter, false);
            if (stamp < 0) continue;
            auto m = im::Message::create(tie, {Text(chatter)});
            m->setFrom(chatter);
            m->setConversationChatter(chatter);
            m->setTimestamp(stamp);
            m->setDeliveryState(im::DeliveryState::Delivered);
            store.insertMessageIfNew(*m);
        }
    }
    ASSERT_TRUE(signInShared(tie));
    std::vector<std::string> order;
    for (const auto& c : ChatListViewController::loadDataSource()) order.push_back(c->chatter());
    EXPECT_EQ(order, (std::vector<std::string>{"c5", "c2", "c1", "c3", "c4", "empty"}));
    auto screen = ShowList();
    auto rows = Rows(*screen->tableView());
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.back(), (Shown{"empty", "", ""})) << "no summary, no badge";
}

TEST_F(ChatListTest, ASwipeRemovesTheConversationButKeepsItsMessages) {
    const std::string ann = account("ann"), bob = account("bob");
    Send(peer(ann), {Text("one")});
    Send(peers.back(), {Text("two")});
    Send(peer(bob), {Text("three")});
    auto screen = ShowList();
    auto table = screen->tableView();
    ASSERT_EQ(Rows(*table).size(), 2u);
    ASSERT_EQ(screen->dataSource()[1]->chatter(), ann);

    ASSERT_TRUE(driver->swipeToDelete(*table, {0, 1}));
    driver->advance(0.5);
    EXPECT_EQ(Rows(*table), (std::vector<Shown>{{bob, "three", "1"}}));
    const auto held = client->conversations();
    EXPECT_TRUE(std::none_of(held.begin(), held.end(), [&](const auto& c) { return c->chatter() == ann; }));
    // The messages stay in the store: opening that chat again finds them.
    EXPECT_EQ(client->conversation(ann, false)->loadMessages(10, INT64_MAX).size(), 2u);
}

TEST_F(ChatListTest, SearchFindsPartnersByNameAndGroupsByIdNotSubject) {
    const std::string ann = account("ann"), bob = account("bob"), annie = account("annie");
    Send(peer(ann), {Text("a")});
    Send(peer(bob), {Text("b")});
    Send(peer(annie), {Text("c")});
    im::GroupPtr group;
    bool made = false;
    client->createGroup("周末小组", "", {}, "", {im::GroupStyle::PrivateOwnerInvites, 0}, [&](im::GroupPtr g, auto) {
        group = g;
        made = true;
    });
    ASSERT_TRUE(waitUntil([&] { return made; }));
    ASSERT_TRUE(group);
    auto sent = im::Message::create(group->groupId(), {Text("大家好")});
    sent->setIsGroup(true);
    client->sendMessage(sent);
    ASSERT_TRUE(waitUntil([&] { return sent->deliveryState() == im::DeliveryState::Delivered; }));

    auto screen = ShowList();
    auto rows = Rows(*screen->tableView());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.front(), (Shown{"周末小组", "大家好", ""})) << "a group row shows its subject";
    auto groupCell = std::dynamic_pointer_cast<ChatListCell>(screen->tableView()->cellForRow({0, 0}));
    EXPECT_EQ(groupCell->placeholderImage()->name(), ChatListViewController::kPrivateHead);

    auto bar = screen->searchBar();
    auto results = screen->searchController()->searchResultsTableView();
    auto search = [&](const std::string& text, std::vector<std::string> expected) {
        return SearchFor(*driver, *bar, *screen->searchController(), text, std::move(expected), [](kit::TableViewCell* c) {
            auto cell = dynamic_cast<ChatListCell*>(c);
            return cell ? cell->name() : std::string("?");
        });
    };
    EXPECT_TRUE(search("ANN", {ann, annie})) << "case does not count";
    EXPECT_TRUE(search("周末", {})) << "the subject is not searched";
    EXPECT_TRUE(search(group->groupId(), {"周末小组"})) << "the id is";

    // The keyboard's search key puts the keyboard away; a result opens the group's chat (titled by
    // the id, until the chat screen learns the group's subject), its messages left unread.
    ASSERT_TRUE(driver->pressReturn(*bar->textField()));
    driver->advance(0.5);
    ASSERT_TRUE(screen->searchController()->showsResults()) << bar->text();
    ASSERT_TRUE(driver->isVisible(*results));
    ASSERT_TRUE(driver->tapRow(*results, {0, 0}));
    driver->advance(0.6);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), group->groupId());
    EXPECT_TRUE(chat->isChatGroup());
    EXPECT_FALSE(chat->hidesBottomBarWhenPushed());
}

TEST_F(ChatListTest, EventsReachTheListOnlyWhileItIsOnScreen) {
    const std::string ann = account("ann"), bob = account("bob");
    Send(peer(ann), {Text("one")});
    auto annClient = peers.back();
    auto bobClient = peer(bob);
    auto screen = ShowList();
    ASSERT_EQ(screen->dataSource().size(), 1u);

    // Covered by another screen: no longer registered.
    nav->pushViewController(std::make_shared<kit::ViewController>(), false);
    driver->advance(0.5);
    // Send waits for the unread change, which reaches every registered delegate in the same round.
    Send(bobClient, {Text("while hidden")});
    EXPECT_EQ(screen->dataSource().size(), 1u) << "hidden: not refreshed by the library";

    // Every appearance reads the list again, and it listens once more.
    nav->popViewController(false);
    driver->advance(0.5);
    EXPECT_EQ(screen->dataSource().size(), 2u);
    Send(annClient, {Text("two")});
    ASSERT_TRUE(waitUntil([&] { return screen->dataSource().front()->chatter() == ann; }));

    // Pulling down reads it again too (a conversation removed behind its back).
    client->removeConversation(bob, false, true);
    driver->pullToRefresh(*screen->tableView());
    ASSERT_TRUE(waitUntil([&] { return screen->dataSource().size() == 1u; }));
    EXPECT_FALSE(screen->slimeView()->isRefreshing());
}

TEST_F(ChatListTest, AScreenThatWentAwayHearsNothing) {
    const std::string ann = account("ann");
    auto annClient = peer(ann);
    std::weak_ptr<ChatListViewController> weak;
    {
        auto screen = ShowList();
        weak = screen;
        driver->type(*screen->searchBar()->textField(), "a");
        window->setRootViewController(nullptr);
        nav.reset();
    }
    driver->advance(0.5);
    ASSERT_TRUE(weak.expired());
    // Its late search result and the library's events find no one.
    Send(annClient, {Text("late")});
}

}  // namespace
}  // namespace imscreens
