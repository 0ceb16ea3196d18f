// The two lists of the chat tab at size, through their screens in a headless
// window against an in-process messaging server:
//
//   vyr-bench-lists [--contacts N] [--conversations M] [--runs R]
//
// Contact list: N friends (Chinese and Latin names, the pinyin's worst case)
// on the server; from the push to the painted list in its letter sections
// (the list fetched from the server and read from the library, the pinyin
// sort, the first painted screen), the sort alone, and
// one keystroke typed into the search bar until its results are painted.
// Conversation list: M conversations of one message each; from the push to
// the painted list (each conversation's latest message read for the sort),
// a refresh alone, and a jump to the end painted. Medians of R runs, in ms.
//
// Beside them, floors measured in the same run: the library's fetch of the
// same friend list with no screen; the user names sorted by their bytes (no
// pinyin, no sections); a bare scan of the names for the typed text; a bare
// SQLite read of each conversation's latest message from the same store.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "bench/BenchMessaging.h"
#include "bench/BenchSupport.h"
#include "platform/im/Client.h"
#include "platform/im/LocalStore.h"
#include "platform/im/MessageBody.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "sim/messaging/MessagingServer.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "vyr-bench-lists: %s\n", why.c_str());
    std::exit(1);
}

bool pump(const std::function<bool()>& pred) { return kit::RunLoop::main().runUntil(pred, 60); }

// Names as a contact list holds them: Chinese full names and Latin user names.
std::vector<std::string> names(int count) {
    const char* family[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
    const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明"};
    const char* latin[] = {"amy", "bob", "carol", "dave", "eve", "frank", "grace", "henry", "ivy", "jack", "kate"};
    std::mt19937 rng(11);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        if (i % 5 < 3)
            out.push_back(std::string(family[rng() % 16]) + given[rng() % 16] + given[rng() % 16] + std::to_string(i));
        else
            out.push_back(std::string(latin[rng() % 11]) + "_" + std::to_string(i));
    }
    return out;
}

// The server's friend list of alice, written into its store while it is stopped.
void seedFriends(const fs::path& serverDir, int contacts) {
    sqlite3* db = nullptr;
    if (sqlite3_open((serverDir / "messaging.sqlite").c_str(), &db) != SQLITE_OK) fail("cannot open the server's store");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO friends(user, friend) VALUES('alice', ?)", -1, &st, nullptr);
    for (const auto& n : names(contacts)) {
        sqlite3_bind_text(st, 1, n.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) fail("cannot seed the friends");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// M conversations of one message each, in the library's own store.
void seed(const fs::path& userDir, int conversations) {
    im::LocalStore store(userDir);
    int64_t t = 1'700'000'000'000;
    for (int i = 0; i < conversations; ++i) {
        const std::string peer = "peer_" + std::to_string(i);
        store.ensureConversation(peer, false);
        std::vector<im::BodyPtr> body;
        if (i % 4 == 3) body.push_back(std::make_shared<im::LocationBody>(31.2, 121.5, "上海"));
        else body.push_back(std::make_shared<im::TextBody>("会议改到下午三点[):] " + std::to_string(i)));
        auto m = im::Message::create("alice", std::move(body));
        m->setFrom(peer);
        m->setConversationChatter(peer);
        m->setOutgoing(false);
        m->setTimestamp(t + int64_t(i % 97) * 60'000 + i);
        m->setIsRead(i % 3 != 0);
        m->setDeliveryState(im::DeliveryState::Delivered);
        store.insertMessageIfNew(*m);
    }
}

// The conversation list's floor: each conversation's latest stored message, read with one bare statement.
double bareLatest(const fs::path& store, size_t* rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto t = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT chatter, is_group, MAX(stamp), record FROM messages GROUP BY chatter, is_group", -1, &st,
                       nullptr);
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    const double ms = msSince(t);
    sqlite3_close(db);
    if (rows) *rows = out.size();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int contacts = 5000, conversations = 1000, runs = 5;
    bench::Options("vyr-bench-lists",
                   "Drives the chat tab's two lists in a headless window against the messaging simulator: the contact\n"
                   "list pushed to its painted letter sections, the sort alone and one search keystroke; the\n"
                   "conversation list pushed, refreshed and painted; each beside a floor measured in the same run.")
        .add("--contacts", "N", "friends in the contact list", contacts, 1, 1000000)
        .add("--conversations", "M", "conversations in the list", conversations, 1, 1000000)
        .add("--runs", "R", "runs measured, the median printed", runs, 1, 1000)
        .parse(argc, argv);

    const fs::path root = bench::prepareMessagingRoot("vyr-bench-lists");

    auto t0 = Clock::now();
    {
        sim::messaging::MessagingServer first({root / "server", 0});
        first.start();
        first.createAccount("alice", "pw");
        first.stop();
    }
    seedFriends(root / "server", contacts);
    sim::messaging::MessagingServer server({root / "server", 0});
    server.start();
    const fs::path userDir = root / "client" / "users" / "alice";
    fs::create_directories(userDir);
    seed(userDir, conversations);
    const double seeding = msSince(t0);

    if (auto error = bench::signInSharedAlice(root / "client", server.port(), 60); !error.empty()) fail(error);
    auto client = im::Client::shared();

    auto window = std::make_shared<kit::Window>();
    window->makeKeyAndVisible();
    kit::TestDriver driver(window);
    std::vector<double> contactsOpen, sortOnly, keystroke, listOpen, refresh, scroll;
    std::vector<double> fetchFloor, sortFloor, scanFloor, latestFloor;
    size_t scanned = 0, latestRows = 0;
    size_t sections = 0, found = 0;
    for (int run = 0; run < runs; ++run) {
        auto nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
        // Opaque, as the application's bars are: the screens start below it.
        nav->navigationBar()->setTranslucent(false);
        window->setRootViewController(nav);
        kit::Renderer::render(*window, 1);

        // The floor of the push: the library's fetch of the same list, no screen.
        auto t = Clock::now();
        bool fetched = false;
        client->fetchContacts([&](std::vector<im::Contact>, im::OptError e) {
            if (e) fail("fetch: " + e->description);
            fetched = true;
        });
        if (!pump([&] { return fetched; })) fail("the contact list did not come");
        fetchFloor.push_back(msSince(t));

        // The contact list: pushed, read, sorted, painted.
        t = Clock::now();
        auto screen = std::make_shared<ContactsViewController>();
        nav->pushViewController(screen, false);
        // The first load fetches the list from the server, then reads it, sorts it and asks for nick names.
        if (!pump([&] { return screen->dictNicks().has_value() && screen->contactsSource().size() > size_t(contacts); }))
            fail("the contact list did not load");
        kit::Renderer::render(*window, 1);
        contactsOpen.push_back(msSince(t));
        sections = 0;
        for (const auto& s : screen->dataSource()) sections += !s.empty();
        t = Clock::now();
        auto sorted = screen->sortDataArray(screen->contactsSource());
        sortOnly.push_back(msSince(t));
        std::vector<std::string> usernames;
        for (const auto& c : screen->contactsSource()) usernames.push_back(c.username);
        t = Clock::now();
        std::sort(usernames.begin(), usernames.end());
        sortFloor.push_back(msSince(t));
        t = Clock::now();
        scanned = 0;
        for (const auto& n : usernames) scanned += n.find('a') != std::string::npos;
        scanFloor.push_back(msSince(t));

        // One keystroke: "a" typed into the search bar, until its results are painted.
        auto results = screen->searchController()->searchResultsTableView();
        driver.advance(0.5);
        if (!driver.tap(*screen->searchBar()->textField())) fail("cannot reach the search bar");
        driver.advance(0.5);
        t = Clock::now();
        if (!driver.type(*screen->searchBar()->textField(), "a")) fail("cannot type into the search bar");
        if (!pump([&] { return screen->searchController()->showsResults() && results->numberOfRowsInSection(0) > 0; }))
            fail("no search results");
        kit::Renderer::render(*window, 1);
        keystroke.push_back(msSince(t));
        found = size_t(results->numberOfRowsInSection(0));
        nav->popViewController(false);
        kit::RunLoop::main().runFor(0.05);

        // The conversation list: pushed, loaded, painted; a refresh; the end scrolled to and painted.
        t = Clock::now();
        auto list = std::make_shared<ChatListViewController>();
        nav->pushViewController(list, false);
        if (!pump([&] { return list->isViewLoaded() && list->dataSource().size() == size_t(conversations); }))
            fail("the conversation list did not load");
        kit::Renderer::render(*window, 1);
        listOpen.push_back(msSince(t));
        t = Clock::now();
        list->refreshDataSource();
        kit::Renderer::render(*window, 1);
        refresh.push_back(msSince(t));
        latestFloor.push_back(bareLatest(userDir / "store.sqlite", &latestRows));
        t = Clock::now();
        auto table = list->tableView();
        table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
        kit::Renderer::render(*window, 1);
        scroll.push_back(msSince(t));
        nav->popViewController(false);
        kit::RunLoop::main().runFor(0.05);
    }

    std::printf("vyr-bench-lists: median of %d runs (ms); store seeded in %.0f ms\n", runs, seeding);
    std::printf("  %-44s %10s %10s %8s\n", "", "figure", "floor", "ratio");
    auto row = [](const char* what, const std::vector<double>& figure, const std::vector<double>& floor) {
        std::printf("  %-44s %10.2f %10.3f %8.1f\n", what, median(figure), median(floor), median(figure) / median(floor));
    };
    std::printf("contact list, %d contacts in %zu letter sections:\n", contacts, sections);
    row("push to the painted list", contactsOpen, fetchFloor);
    row("pinyin sort into sections alone", sortOnly, sortFloor);
    row("one keystroke to painted results", keystroke, scanFloor);
    std::printf("  (%zu rows found; the bare scan finds %zu names)\n", found, scanned);
    std::printf("conversation list, %d conversations:\n", conversations);
    std::printf("  %-44s %10.2f\n", "push to the painted list", median(listOpen));
    row("refresh (reload from the library), painted", refresh, latestFloor);
    std::printf("  %-44s %10.2f\n", "jump to the last rows, painted", median(scroll));
    std::printf("  (floors: the library's fetch of the list with no screen; the user names sorted by their bytes;\n"
                "  a bare scan of them for the text; a bare SQLite read of the %zu conversations' latest messages)\n",
                latestRows);

    bench::Result(stdout, "lists: " + bench::Thousands(contacts) + " contacts pushed to painted", median(contactsOpen),
                  median(fetchFloor), "ms", "under a frame beyond the floor");
    bench::Result(stdout, "lists: pinyin sort into sections", median(sortOnly), median(sortFloor), "ms", "far under 16.7 ms");
    bench::Result(stdout, "lists: search keystroke to painted results", median(keystroke), median(scanFloor), "ms",
                  "far under 16.7 ms");
    bench::Result(stdout, "lists: " + bench::Thousands(conversations) + " conversations refreshed, painted",
                  median(refresh), median(latestFloor), "ms", "within 4x the floor, under 8 ms");

    window.reset();
    client->signOut([](auto, auto) {});
    kit::RunLoop::main().runFor(0.2);
    server.stop();
    fs::remove_all(root);
    return 0;
}
