// The contact list, reached from the conversation list's bar button, against
// the messaging server: contacts in pinyin sections (Chinese and Latin names,
// "#" for the rest) with the signed-in user among them, the side index that
// leads to its letter, the request row's count, search by user name, delete
// and black-list (the choice kept by name across a reload), the refusals for
// the user's own row, and the group row leading to the user's groups.
#include <gtest/gtest.h>

#include <algorithm>

#include "VyrSDK/MessagingService/MessagingService.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyFriendCell.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/groups/lists/GroupListViewController.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/graphics/TextLayout.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/TestDriver.h"
#include "tests/VyrSDK/MessagingService/ImScreenTest.h"
#include "tests/VyrSDK/MessagingService/ListSearch.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/support/platform/SimTestData.h"
#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"

namespace imscreens {
namespace {

struct FriendRequests : im::ChatDelegate {
    std::vector<std::string> from;
    void friendRequestReceived(const std::string& u, const std::optional<std::string>&) override { from.push_back(u); }
};

// Non-empty letter sections as (title, user names).
using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The messaging service takes only Latin user names; the sort itself places
// any name by its reading.
TEST(ContactsSortTest, NamesGoToTheSectionOfTheirPinyin) {
    struct Row {
        const char* name;
        std::vector<std::string> names;
        Sections expected;
    };
    const Row rows[] = {
        {"no contacts", {}, {}},
        {"Chinese and Latin names together", {"张三", "li", "李四", "zed", "Amy"},
         {{"A", {"Amy"}}, {"L", {"li", "李四"}}, {"Z", {"zed", "张三"}}}},
        {"names without a reading under #", {"9lives", "★", "", "bob"}, {{"B", {"bob"}}, {"#", {"", "★", "9lives"}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto screen = std::make_shared<ContactsViewController>();
        std::vector<im::Contact> contacts;
        for (const auto& n : row.names) contacts.push_back(im::Contact::fromUsername(n));
        auto sections = screen->sortDataArray(contacts);
        ASSERT_EQ(sections.size(), 27u);
        Sections got;
        for (size_t s = 0; s < sections.size(); ++s) {
            if (sections[s].empty()) continue;
            std::vector<std::string> names;
            for (const auto& c : sections[s]) names.push_back(c.username);
            got.emplace_back(screen->sectionTitles()[s], names);
        }
        EXPECT_EQ(got, row.expected);
    }
}

class ContactsListTest : public ImScreenTest {
protected:
    void SetUp() override {
        ImScreenTest::SetUp();
        ASSERT_TRUE(kit::ManagedContext::setupDefaultStore("UIDemo"));
        ApplyViewController::shareController()->clear();
        me = account("me");
        ASSERT_TRUE(signInShared(me));
        requests = std::make_shared<FriendRequests>();
        client->addDelegate(requests);
    }
    void TearDown() override {
        client->removeDelegate(requests.get());
        ApplyViewController::shareController()->clear();
        ImScreenTest::TearDown();
        kit::ManagedContext::resetDefaultStore();
    }
    // A user who asked to be a friend and was accepted.
    std::string Friend(const std::string& base) {
        const std::string name = account(base);
        auto other = peer(name);
        EXPECT_FALSE(other->sendFriendRequest(me, "hi"));
        EXPECT_TRUE(waitUntil([&] { return std::count(requests->from.begin(), requests->from.end(), name) > 0; }));
        EXPECT_FALSE(client->acceptFriendRequest(name));
        EXPECT_TRUE(waitUntil([&] {
            auto all = client->contacts();
            return std::any_of(all.begin(), all.end(), [&](const im::Contact& c) {
                return c.username == name && c.followState != im::Contact::kFollowNone;
            });
        }));
        return name;
    }
    // The conversation list, then its contacts button, as a person reaches the list.
    std::shared_ptr<ContactsViewController> OpenContacts() {
        chats = std::make_shared<ChatListViewController>();
        nav = showInNavigation(chats);
        EXPECT_TRUE(driver->tapBarButton(*chats->navigationItem().rightBarButtonItem()));
        driver->advance(0.6);
        auto screen = std::dynamic_pointer_cast<ContactsViewController>(nav->topViewController());
        EXPECT_TRUE(screen);
        if (screen) {
            EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
            EXPECT_TRUE(waitUntil([&] { return screen->dictNicks().has_value(); })) << "the loader never answered";
            driver->advance(0.3);
        }
        return screen;
    }
    static Sections NonEmpty(const ContactsViewController& s) {
        Sections out;
        for (size_t i = 0; i < s.dataSource().size(); ++i) {
            if (s.dataSource()[i].empty()) continue;
            std::vector<std::string> names;
            for (const auto& c : s.dataSource()[i]) names.push_back(c.username);
            out.emplace_back(s.sectionTitles()[i], names);
        }
        return out;
    }
    // The row showing that user name, through the table.
    std::optional<kit::IndexPath> RowOf(ContactsViewController& s, const std::string& name) {
        for (size_t i = 0; i < s.dataSource().size(); ++i)
            for (size_t r = 0; r < s.dataSource()[i].size(); ++r)
                if (s.dataSource()[i][r].username == name) return kit::IndexPath{int(i) + 1, int(r)};
        return std::nullopt;
    }
    std::string RowText(kit::TableView& table, kit::IndexPath ip) {
        driver->scrollRowIntoView(table, ip);
        auto cell = table.cellForRow(ip);
        return cell ? cell->textLabel()->text() : "?";
    }
    std::shared_ptr<kit::AlertView> LastAlert() {
        auto all = driver->alerts();
        return all.empty() ? nullptr : all.back();
    }
    void DismissAlert() {
        if (auto a = LastAlert()) driver->tap(*a, 0);
        driver->advance(0.5);
    }
    // The list's waiting overlay, while it reloads: it keeps touches from the rows.
    static constexpr const char* kRefreshing = "刷新数据...";
    bool OverlayShowing(const std::string& text) {
        for (auto& o : driver->overlays())
            if (!o->isHidden() && o->alpha() > 0 && o->labelText() == text) return true;
        return false;
    }

    std::string me;
    std::shared_ptr<FriendRequests> requests;
    std::shared_ptr<ChatListViewController> chats;
    std::shared_ptr<kit::NavigationController> nav;
};

TEST_F(ContactsListTest, ContactsStandInPinyinSectionsWithAnIndexThatLeadsToThem) {
    const std::string lily = Friend("lily"), amy = Friend("amy"), zed = Friend("zed"), zack = Friend("Zack"),
                      nine = Friend("9lives");
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "通讯录");
    auto table = screen->tableView();

    EXPECT_EQ(NonEmpty(*screen), (Sections{{"A", {amy}}, {"L", {lily}}, {"M", {me}}, {"Z", {zack, zed}}, {"#", {nine}}}))
        << "the user among them, case not counting, digits under #";
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "L", "M", "Z", "#"}));
    EXPECT_EQ(RowText(*table, {0, 0}), ContactsViewController::kRequestRowText);
    EXPECT_EQ(RowText(*table, {0, 1}), ContactsViewController::kGroupRowText);
    // No nick names known (no platform here): the user names show.
    EXPECT_EQ(RowText(*table, *RowOf(*screen, zed)), zed);
    EXPECT_EQ(table->rectForRow(*RowOf(*screen, amy)).height(), 50);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0) << "the fixed rows have no header";

    // Each index title leads to its own letter's section.
    const kit::Rect b = table->bounds();
    const double x = b.width() - kit::TableView::kSectionIndexWidth / 2;
    for (const std::string title : {"#", "L", "A"}) {
        SCOPED_TRACE(title);
        const auto titles = table->sectionIndexTitles();
        const int index = int(std::find(titles.begin(), titles.end(), title) - titles.begin());
        bool tapped = false;
        for (double y = 0; y < b.height() && !tapped; y += 1) {
            if (table->sectionIndexAtPoint({x, y}) != index) continue;
            driver->tapAt(table->convertPointToWindow({b.minX() + x, table->bounds().minY() + y}));
            driver->advance(0.3);
            tapped = true;
        }
        ASSERT_TRUE(tapped);
        const int letter = int(std::find(screen->sectionTitles().begin(), screen->sectionTitles().end(), title) -
                               screen->sectionTitles().begin());
        EXPECT_NEAR(table->contentOffset().y,
                    std::min(table->rectForHeaderInSection(letter + 1).minY(),
                             table->contentSize().height - table->bounds().height()),
                    1);
    }
}

TEST_F(ContactsListTest, TheRequestRowCountsTheUntreatedRequestsAndOpensTheirList) {
    const std::string bob = account("bob");
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    auto badge = screen->unapplyCountLabel();
    EXPECT_TRUE(badge->isHidden()) << "no requests";

    MessagingService::sharedInstance()->addNewApply({{"applyStyle", kit::Value(0)},
                                                     {"username", kit::Value(bob)},
                                                     {"applyMessage", kit::Value(bob + " 添加你为好友")}});
    // Counted again at each appearance: via the request list and back.
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 0}));
    driver->advance(0.6);
    ASSERT_EQ(nav->topViewController(), ApplyViewController::shareController());
    nav->popViewController(false);
    driver->advance(0.5);
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), "1");
    EXPECT_EQ(badge->frame(), kit::Rect(36, 5, 20, 20)) << "one digit: the least width";
    EXPECT_TRUE(driver->isVisible(*badge));
}

TEST_F(ContactsListTest, TheUsersOwnRowRefusesChatDeleteAndBlock) {
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    const auto mine = RowOf(*screen, me);
    ASSERT_TRUE(mine);

    ASSERT_TRUE(driver->tapRow(*table, *mine));
    driver->advance(0.5);
    ASSERT_TRUE(LastAlert());
    EXPECT_EQ(LastAlert()->title(), "提示");
    EXPECT_EQ(LastAlert()->message(), "不能跟自己聊天");
    DismissAlert();
    EXPECT_EQ(nav->topViewController(), screen);

    ASSERT_TRUE(driver->swipeToDelete(*table, *mine));
    driver->advance(0.5);
    ASSERT_TRUE(LastAlert());
    EXPECT_EQ(LastAlert()->message(), "不能删除自己");
    DismissAlert();
    EXPECT_TRUE(RowOf(*screen, me)) << "still listed";

    auto cell = table->cellForRow(*mine);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->longPress(*cell));
    driver->advance(0.5);
    EXPECT_TRUE(driver->actionSheets().empty()) << "no black list for oneself";
    // Nor for the fixed rows.
    ASSERT_TRUE(driver->longPress(*table->cellForRow({0, 1})));
    driver->advance(0.5);
    EXPECT_TRUE(driver->actionSheets().empty());
}

TEST_F(ContactsListTest, DeletingAContactRemovesItInTheLibraryAndItsConversation) {
    const std::string ann = Friend("ann"), bob = Friend("bob");
    // A conversation with ann, to be removed with her.
    auto sent = client->sendMessage(im::Message::create(ann, {std::make_shared<im::TextBody>("hi")}));
    ASSERT_TRUE(waitUntil([&] { return sent->deliveryState() == im::DeliveryState::Delivered; }));
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver->swipeToDelete(*screen->tableView(), *RowOf(*screen, ann)));
    driver->advance(0.5);
    EXPECT_FALSE(RowOf(*screen, ann)) << "gone from the list at once";
    EXPECT_TRUE(RowOf(*screen, bob));
    ASSERT_TRUE(waitUntil([&] {
        auto all = client->contacts();
        return std::none_of(all.begin(), all.end(), [&](const im::Contact& c) { return c.username == ann; });
    })) << "removed in the library";
    ASSERT_TRUE(waitUntil([&] {
        auto held = client->conversations();
        return std::none_of(held.begin(), held.end(), [&](const auto& c) { return c->chatter() == ann; });
    })) << "and the conversation with her";
    // Pulling down shows the list as the server holds it: ann stays away.
    driver->pullToRefresh(*screen->tableView());
    ASSERT_TRUE(waitUntil([&] { return !screen->slimeView()->isRefreshing(); }));
    EXPECT_FALSE(RowOf(*screen, ann));
    EXPECT_TRUE(RowOf(*screen, bob));
}

TEST_F(ContactsListTest, TheBlackListChoiceNamesTheContactPressedEvenAfterAReload) {
    const std::string bob = Friend("bob"), cat = Friend("cat");
    vyrtest::PlatformWorld sims;
    ASSERT_NO_FATAL_FAILURE(sims.start(SdkTestData()));
    ASSERT_EQ(sims.signIn("alice"), 0);
    EMUserInfoLoader::sharedInstance()->setBatchPause(0.01);
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    auto cell = table->cellForRow(*RowOf(*screen, bob));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->longPress(*cell));
    driver->advance(0.5);
    auto sheets = driver->actionSheets();
    ASSERT_EQ(sheets.size(), 1u);
    auto sheet = sheets.front();
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), ContactsViewController::kBlockButton);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");

    // While the sheet is up a new friend arrives and the list is reloaded (as a finished pull
    // does): bob's row is no longer where it was. The nick names of the reload are held back,
    // so the choice is made while the list still waits for them.
    const std::string aaron = Friend("aaron");
    PlatformClient::Instance().SetExchangeDeadlineMs(120000, 60000);
    struct RestoreDeadline {
        ~RestoreDeadline() { PlatformClient::Instance().SetExchangeDeadlineMs(0); }
    } restoreDeadline;
    sims.platform->scriptMatching(402, aaron, sim::PlatformAction::of(sim::PlatformAction::Kind::Held));
    screen->reloadDataSource();
    ASSERT_TRUE(RowOf(*screen, aaron));
    EXPECT_TRUE(OverlayShowing(kRefreshing));
    // The table shows the reloaded rows at once, each contact at its own row.
    for (const auto& name : {aaron, bob, cat}) EXPECT_EQ(RowText(*table, *RowOf(*screen, name)), name);
    ASSERT_TRUE(driver->tap(*sheet, sheet->destructiveButtonIndex()));
    driver->advance(0.5);
    EXPECT_EQ(client->blockedUsers(), std::vector<std::string>{bob}) << "bob, not whoever took his row";
    EXPECT_FALSE(RowOf(*screen, bob));
    ASSERT_TRUE(RowOf(*screen, aaron));
    ASSERT_TRUE(RowOf(*screen, cat));
    for (const auto& name : {aaron, cat}) EXPECT_EQ(RowText(*table, *RowOf(*screen, name)), name);

    // The list takes touches again once its nick names are in.
    sims.platform->release();
    ASSERT_TRUE(waitUntil([&] { return !OverlayShowing(kRefreshing); }));
    // Cancel blocks nobody.
    ASSERT_TRUE(driver->longPress(*table->cellForRow(*RowOf(*screen, cat))));
    driver->advance(0.5);
    ASSERT_EQ(driver->actionSheets().size(), 1u);
    ASSERT_TRUE(driver->tap(*driver->actionSheets().front(), driver->actionSheets().front()->cancelButtonIndex()));
    driver->advance(0.5);
    EXPECT_EQ(client->blockedUsers(), std::vector<std::string>{bob});
    EXPECT_TRUE(RowOf(*screen, cat));
    EMUserInfoLoader::sharedInstance()->waitUntilIdle();
    sims.stop();
}

TEST_F(ContactsListTest, SearchFindsContactsByUserNameAndOpensTheirChat) {
    const std::string ann = Friend("ann"), annie = Friend("annie"), bob = Friend("bob");
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    auto bar = screen->searchBar();
    auto results = screen->searchController()->searchResultsTableView();
    auto search = [&](const std::string& text, std::vector<std::string> expected) {
        return SearchFor(*driver, *bar, *screen->searchController(), text, std::move(expected),
                         [](kit::TableViewCell* c) { return c ? c->textLabel()->text() : std::string("?"); });
    };
    EXPECT_TRUE(search("ANN", {ann, annie})) << "case does not count";
    EXPECT_TRUE(search("me", {me}));
    ASSERT_TRUE(driver->pressReturn(*bar->textField()));
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapRow(*results, {0, 0}));
    driver->advance(0.5);
    ASSERT_TRUE(LastAlert());
    EXPECT_EQ(LastAlert()->message(), "不能跟自己聊天");
    DismissAlert();

    EXPECT_TRUE(search(bob, {bob}));
    ASSERT_TRUE(driver->pressReturn(*bar->textField()));
    driver->advance(0.5);
    ASSERT_TRUE(driver->tapRow(*results, {0, 0}));
    driver->advance(0.6);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->title(), bob);
}

TEST_F(ContactsListTest, ATappedContactOpensItsChat) {
    const std::string bob = Friend("bob");
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), *RowOf(*screen, bob)));
    driver->advance(0.6);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->title(), bob);
}

// The group row opens the user's groups; the second tap shows the same
// screen again, refilled from the library.
TEST_F(ContactsListTest, TheGroupRowOpensTheUsersGroups) {
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 1}));
    driver->advance(0.6);
    auto groups = std::dynamic_pointer_cast<GroupListViewController>(nav->topViewController());
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups, screen->groupController());
    EXPECT_EQ(groups->title(), "群组");
    EXPECT_EQ(groups->dictNicks(), screen->dictNicks()) << "handed the nick names known then";
    EXPECT_TRUE(groups->dataSource().empty());
    ASSERT_TRUE(driver->tapBarButton(*groups->navigationItem().leftBarButtonItem()));
    driver->advance(0.6);
    ASSERT_EQ(nav->topViewController(), screen);

    std::string id;
    client->createGroup("值班" + suffix, "", {}, "", {im::GroupStyle::PrivateOwnerInvites, 0},
                        [&](im::GroupPtr g, im::OptError) { id = g ? g->groupId() : "?"; });
    ASSERT_TRUE(waitUntil([&] { return !id.empty(); }));
    ASSERT_TRUE(driver->tapRow(*screen->tableView(), {0, 1}));
    driver->advance(0.6);
    EXPECT_EQ(nav->topViewController(), groups) << "the same screen";
    ASSERT_EQ(groups->dataSource().size(), 1u);
    EXPECT_EQ(groups->dataSource()[0]->groupId(), id);
}

// Left before its first fetch came back: the answer finds no screen.
TEST_F(ContactsListTest, AListThatWentAwayIgnoresTheLateAnswer) {
    Friend("ann");
    std::weak_ptr<ContactsViewController> weak;
    {
        chats = std::make_shared<ChatListViewController>();
        nav = showInNavigation(chats);
        auto screen = std::make_shared<ContactsViewController>();
        weak = screen;
        nav->pushViewController(screen, false);
        nav->popViewController(false);
    }
    driver->advance(0.5);
    EXPECT_TRUE(weak.expired());
    // The library answers in order: once this fetch is answered, the screen's was too.
    bool answered = false;
    client->fetchContacts([&](auto, auto) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EMUserInfoLoader::sharedInstance()->waitUntilIdle();
    driver->advance(0.5);
}

// Nick names come from the platform: until the loader answers the contact
// rows are blank; then a usable nick shows, and a contact without one ("null"
// or none) shows the user name, also in a row reused from another contact.
TEST_F(ContactsListTest, RowsShowNickNamesOnceTheLoaderHasAnswered) {
    const std::string ann = Friend("ann"), bob = Friend("bob"), cat = Friend("cat");
    auto data = SdkTestData();
    data.profiles = {{ann, "安妮", ""}, {bob, "null", ""}, {me, "我自己", ""}};
    vyrtest::PlatformWorld sims;
    ASSERT_NO_FATAL_FAILURE(sims.start(data));
    ASSERT_EQ(sims.signIn("alice"), 0);
    EMUserInfoLoader::sharedInstance()->setBatchPause(0.01);
    // The platform holds its answer back until the list has been seen without the nick names.
    PlatformClient::Instance().SetExchangeDeadlineMs(120000, 60000);
    struct RestoreDeadline {
        ~RestoreDeadline() { PlatformClient::Instance().SetExchangeDeadlineMs(0); }
    } restoreDeadline;
    sims.platform->scriptMatching(402, ann, sim::PlatformAction::of(sim::PlatformAction::Kind::Held));

    chats = std::make_shared<ChatListViewController>();
    nav = showInNavigation(chats);
    ASSERT_TRUE(driver->tapBarButton(*chats->navigationItem().rightBarButtonItem()));
    driver->advance(0.6);
    auto screen = std::dynamic_pointer_cast<ContactsViewController>(nav->topViewController());
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    // The list is filled once the library has the contacts; the loader is then asked.
    ASSERT_TRUE(waitUntil([&] { return RowOf(*screen, ann).has_value(); }));
    ASSERT_FALSE(screen->dictNicks());
    EXPECT_EQ(RowText(*table, *RowOf(*screen, ann)), "") << "blank until the loader answers";
    EXPECT_EQ(RowText(*table, {0, 0}), ContactsViewController::kRequestRowText) << "the fixed rows stand";
    sims.platform->release();
    ASSERT_TRUE(waitUntil([&] { return screen->dictNicks().has_value(); }, 60));
    driver->advance(0.3);
    EXPECT_EQ(RowText(*table, *RowOf(*screen, ann)), "安妮");
    EXPECT_EQ(RowText(*table, *RowOf(*screen, bob)), bob) << "\"null\" is no nick name";
    EXPECT_EQ(RowText(*table, *RowOf(*screen, cat)), cat) << "none known";
    EXPECT_EQ(RowText(*table, *RowOf(*screen, me)), "我自己");
    EMUserInfoLoader::sharedInstance()->waitUntilIdle();
    sims.stop();
}

// A nick name of a megabyte (the platform keeps whatever a user types) in a contact row and in
// a request row: each row lays out only what its line can show, and still shows the name's
// start with an ellipsis; the screens open and answer as with any name.
TEST_F(ContactsListTest, AMegabyteNickLaysOutOnlyWhatItsRowShows) {
    const std::string ann = Friend("ann"), bob = account("bob");
    std::string annNick, bobNick;
    while (annNick.size() < (1 << 20)) annNick += "安妮Ann ";
    while (bobNick.size() < (1 << 20)) bobNick += "鲍勃";
    auto data = SdkTestData();
    data.profiles = {{ann, annNick, ""}, {bob, bobNick, ""}, {me, "我自己", ""}};
    vyrtest::PlatformWorld sims;
    ASSERT_NO_FATAL_FAILURE(sims.start(data));
    ASSERT_EQ(sims.signIn("alice"), 0);
    EMUserInfoLoader::sharedInstance()->setBatchPause(0.01);
    // A megabyte's reply takes the platform simulator seconds to write under a sanitizer on a
    // loaded machine: each read may wait for it.
    PlatformClient::Instance().SetExchangeDeadlineMs(120000, 60000);
    struct RestoreDeadline {
        ~RestoreDeadline() { PlatformClient::Instance().SetExchangeDeadlineMs(0); }
    } restoreDeadline;
    // Bob asks to be a friend; the request goes into the list as the application delegate puts it.
    ASSERT_FALSE(peer(bob)->sendFriendRequest(me, "你好"));
    ASSERT_TRUE(waitUntil([&] { return std::count(requests->from.begin(), requests->from.end(), bob) > 0; }));
    MessagingService::sharedInstance()->addNewApply({{"title", kit::Value(bob)},
                                                     {"username", kit::Value(bob)},
                                                     {"applyMessage", kit::Value(std::string("你好"))},
                                                     {"applyStyle", kit::Value(0)}});

    kit::TextLayout::resetLargestLaidOut();
    auto screen = OpenContacts();
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    // What a row's label holds and what it lays out: the name's start, then the ellipsis.
    auto expectCut = [](const kit::Label& label, const std::string& nick) {
        EXPECT_EQ(label.text().size(), nick.size());
        const std::string shown = kit::TextLayout::shownText(label.text(), label.textStyle(), label.bounds().size);
        EXPECT_LT(shown.size(), 2000u);
        EXPECT_TRUE(shown.starts_with(nick.substr(0, 30)));
        EXPECT_TRUE(shown.ends_with("\u2026"));
        EXPECT_GT(label.bounds().width(), 100) << "the row still gives the name its room";
    };
    ASSERT_EQ(RowText(*table, *RowOf(*screen, ann)), annNick);
    window->layoutIfNeeded();
    driver->screenshot(1);
    expectCut(*table->cellForRow(*RowOf(*screen, ann))->textLabel(), annNick);

    // The request row, reached as a person does: a tap on the contact list's first row.
    ASSERT_TRUE(driver->scrollRowIntoView(*table, {0, 0}));
    ASSERT_TRUE(driver->tap(*table->cellForRow({0, 0})));
    driver->advance(0.6);
    auto requestsScreen = std::dynamic_pointer_cast<ApplyViewController>(nav->topViewController());
    ASSERT_TRUE(requestsScreen);
    std::shared_ptr<ApplyFriendCell> row;
    ASSERT_TRUE(waitUntil([&] {
        driver->pump();
        row = std::dynamic_pointer_cast<ApplyFriendCell>(requestsScreen->tableView()->cellForRow({0, 0}));
        return row && row->titleLabel()->text() == bobNick;
    }, 60)) << "the nick never reached the request row";
    window->layoutIfNeeded();
    driver->screenshot(1);
    expectCut(*row->titleLabel(), bobNick);
    EXPECT_EQ(row->contentLabel()->text(), "你好");
    // Nothing laid out a whole name on the way: not the rows, the measures, the bars or the paints.
    EXPECT_LT(kit::TextLayout::largestLaidOut(), 20000u);
    EMUserInfoLoader::sharedInstance()->waitUntilIdle();
    sims.stop();
}

}  // namespace
}  // namespace imscreens
