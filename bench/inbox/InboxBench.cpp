// A flood of message events into one chat, as the application receives it:
//
//   vyr-bench-inbox [--messages N] [--seconds S]
//
// "bob" sends N texts to "alice" through a link of his own, as fast as the
// server takes them (up to 256 sends in flight); alice is the process-wide
// client with the application's messaging side registered (its events, the
// badges, the conversation list shown and refreshed on every change), on an
// in-process messaging server on loopback. Measured: how many of the N are in
// alice's store and at what rate (from the first stored to the last, or to
// the end of S seconds), and how long a request alice sends meanwhile (her
// contact list, every 200 ms, its answer on the main thread as a screen gets
// it) waits for its answer: the median and the longest.
//
// Beside them, the floor: the same number of rows written to a bare SQLite
// file in the store's journal mode, one transaction each, and with the
// store's synchronous setting.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "app/base/AppDelegate.h"
#include "app/signin/MessagingEvents.h"
#include "bench/BenchFlood.h"
#include "bench/BenchMessaging.h"
#include "bench/BenchSupport.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/Window.h"
#include "sim/messaging/MessagingServer.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
using bench::Clock;
using bench::msSince;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "vyr-bench-inbox: %s\n", why.c_str());
    std::exit(1);
}

[[noreturn]] void usage() { fail("usage: vyr-bench-inbox [--messages N] [--seconds S]"); }

json textMessage(int i) {
    return {{"id", "flood-" + std::to_string(i)},
            {"to", "alice"},
            {"group", false},
            {"bodies", json::array({{{"type", "text"}, {"text", "第 " + std::to_string(i) + " 条消息"}}})}};
}

// The floor: `count` rows like the store's, one transaction each, in a bare SQLite file.
double bareWrites(const fs::path& dir, int count, const char* synchronous) {
    fs::create_directories(dir);
    const fs::path file = dir / (std::string("floor-") + synchronous + ".sqlite");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 (std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + synchronous +
                  "; CREATE TABLE messages(id TEXT PRIMARY KEY, chatter TEXT, is_group INTEGER, stamp INTEGER, "
                  "is_read INTEGER, outgoing INTEGER, record TEXT);")
                     .c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO messages VALUES(?, 'bob', 0, ?, 0, 0, ?)", -1, &st, nullptr);
    const auto t = Clock::now();
    for (int i = 0; i < count; ++i) {
        const std::string id = "flood-" + std::to_string(i);
        const std::string record = textMessage(i).dump();
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, 1'700'000'000'000 + i);
        sqlite3_bind_text(st, 3, record.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) fail("the floor's write failed");
        sqlite3_reset(st);
    }
    const double seconds = msSince(t) / 1000;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int messages = 100'000;
    double seconds = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h" || i + 1 >= argc) usage();
        if (a == "--messages") messages = std::atoi(argv[++i]);
        else if (a == "--seconds") seconds = std::atof(argv[++i]);
        else usage();
    }
    if (messages < 1 || !(seconds > 0)) usage();

    bench::MessagingWorld world("vyr-bench-inbox");
    const fs::path& root = world.root;
    auto& server = world.server;

    if (auto error = bench::signInSharedAlice(root / "client", server.port(), 30); !error.empty()) fail(error);
    auto client = im::Client::shared();

    // The application's messaging side, the conversation list on screen.
    auto window = std::make_shared<kit::Window>();
    window->makeKeyAndVisible();
    auto app = std::make_shared<AppDelegate>();
    app->setWindow(window);
    app->setMessagingClient(client);
    kit::Application::shared().setDelegate(app);
    auto list = std::make_shared<ChatListViewController>();
    app->setChatController(list);
    auto tabs = std::make_shared<kit::TabBarController>();
    tabs->setViewControllers({std::make_shared<kit::NavigationController>(list)});
    app->setTabBarController(tabs);
    window->setRootViewController(tabs);
    auto events = MessagingEvents::create(*app);
    app->setMessagingEvents(events);
    client->addDelegate(events);
    kit::Application::shared().becomeActive();
    kit::Renderer::render(*window, 1);
    kit::RunLoop::main().runFor(0.2);

    bench::StoreCount watch(root / "client" / "users" / "alice" / "store.sqlite");
    const double cpu0 = bench::CpuMs();
    auto start = Clock::now();
    std::atomic<int> stored{0};
    std::atomic<bool> done{false};
    double firstStoredMs = -1, lastStoredMs = -1;
    std::mutex marksMu;
    std::thread watcher([&] {
        while (!done) {
            const int n = watch.count();
            const double at = msSince(start);
            {
                std::lock_guard<std::mutex> l(marksMu);
                if (n > 0 && firstStoredMs < 0) firstStoredMs = at;
                if (n > stored) lastStoredMs = at;
            }
            stored = std::max(stored.load(), n);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Alice's requests meanwhile: answered on the main thread, as a screen sees them.
    std::vector<double> waits;  // main thread
    std::atomic<int> asked{0};
    std::thread prober([&] {
        while (!done) {
            const auto sent = Clock::now();
            ++asked;
            client->fetchContacts([&waits, sent](std::vector<im::Contact>, im::OptError) { waits.push_back(msSince(sent)); });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    int refused = 0;
    {
        bench::FloodSender bob(server.port(), messages, textMessage);
        if (!bob.error().empty()) fail(bob.error());
        kit::RunLoop::main().runUntil([&] { return stored >= messages || msSince(start) > seconds * 1000; }, seconds + 1);
        refused = bob.refused();
        done = true;
        prober.join();
        watcher.join();
    }
    const double elapsed = msSince(start);
    const double cpu = bench::CpuMs() - cpu0;
    // The answers still on their way are waited for (a starved one counts with its whole wait).
    kit::RunLoop::main().runUntil([&] { return int(waits.size()) >= asked; }, 60);
    const int finalCount = watch.count();
    double spanMs;
    {
        std::lock_guard<std::mutex> l(marksMu);
        spanMs = std::max(1.0, (finalCount >= messages ? lastStoredMs : elapsed) - std::max(0.0, firstStoredMs));
    }
    const double rate = finalCount / (spanMs / 1000);
    const int floorCount = std::min(messages, 5000);
    const double floorFull = bareWrites(root / "floor", floorCount, "FULL");
    const double floorNormal = bareWrites(root / "floor", floorCount, "NORMAL");

    std::printf("vyr-bench-inbox: %d texts sent to one chat (%d refused by the server), %.1f s allowed\n", messages,
                refused, seconds);
    std::printf("  stored %d of %d in %.1f s: %.0f a second (process CPU %.1f s)\n", finalCount, messages,
                spanMs / 1000, rate, cpu / 1000);
    std::printf("  requests meanwhile: %d asked, %zu answered; wait median %.0f ms, longest %.0f ms\n", asked.load(),
                waits.size(), bench::median(waits), waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()));
    std::printf("  floor: a bare SQLite file, %d rows, one transaction each: %.0f a second synchronous=FULL, "
                "%.0f a second synchronous=NORMAL\n",
                floorCount, floorFull, floorNormal);
    bench::Result(stdout, "inbox: message events stored a second", rate, floorNormal, "/s", "at least 5,000 /s");
    bench::Result(stdout, "inbox: longest request wait during the flood",
                  waits.empty() ? elapsed : *std::max_element(waits.begin(), waits.end()), 0, "ms", "under 1,000 ms");

    client->removeDelegate(events.get());
    window->setRootViewController(nullptr);
    bool out = false;
    client->signOut([&](auto, auto) { out = true; });
    kit::RunLoop::main().runUntil([&] { return out; }, 10);
    server.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
