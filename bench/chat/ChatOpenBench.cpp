// Opening a long conversation in the chat screen: from the push to the first
// painted page, then ten pages back, each to its painted list; beside each
// figure the floor, a bare SQLite read of the same rows from the same store.
//
//   vyr-bench-chat [--messages N] [--runs R]
//
// The store is the messaging library's own (seeded in one transaction), the
// client signed in to an in-process messaging server on loopback, the screen
// in a headless window painted by the renderer. Figures are medians of R runs
// in milliseconds. The first page reads 20 rows, whatever the conversation's
// length: its figure stays near the floor's while a read of the whole
// conversation (printed last) grows with it.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VyrSDK/MessagingService/UI/conversations/ChatViewController.h"
#include "bench/BenchMessaging.h"
#include "bench/BenchSupport.h"
#include "platform/im/Client.h"
#include "platform/im/LocalStore.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/Window.h"
#include "sim/messaging/MessagingServer.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::median;
using bench::msSince;

namespace {

void fail(const std::string& why) {
    std::fprintf(stderr, "vyr-bench-chat: %s\n", why.c_str());
    std::exit(1);
}

// `count` received texts from "bob", 20 s to 5 min apart, in the library's own record format.
void seed(const fs::path& userDir, int count) {
    std::vector<std::pair<int64_t, std::string>> records;
    {
        im::LocalStore store(userDir);
        store.ensureConversation("bob", false);
        std::mt19937 rng(7);
        int64_t t = 1'700'000'000'000;
        for (int i = 0; i < count; ++i) {
            t += 20'000 + int64_t(rng() % 280'000);
            auto m = im::Message::create("alice", {std::make_shared<im::TextBody>(
                                                      "消息 " + std::to_string(i) + " 仓库巡检记录[):] line of text")});
            m->setFrom("bob");
            m->setConversationChatter("bob");
            m->setOutgoing(false);
            m->setTimestamp(t);
            m->setIsRead(true);
            m->setDeliveryState(im::DeliveryState::Delivered);
            records.emplace_back(t, store.recordOf(*m).dump());
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open((userDir / "store.sqlite").c_str(), &db) != SQLITE_OK) fail("cannot open the store");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO messages(id, chatter, is_group, stamp, is_read, outgoing, record) "
                       "VALUES(?, 'bob', 0, ?, 1, 0, ?)",
                       -1, &st, nullptr);
    for (const auto& [stamp, record] : records) {
        const std::string id = nlohmann::json::parse(record).value("id", "");
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, stamp);
        sqlite3_bind_text(st, 3, record.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) fail("cannot seed the store");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The floor: the same rows as a page, read with a bare statement (the newest `count`).
double bareRead(const fs::path& store, int count, size_t* rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto t = Clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT record FROM messages WHERE chatter='bob' AND is_group=0 AND stamp<? "
                       "ORDER BY stamp DESC LIMIT ?",
                       -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, INT64_MAX);
    sqlite3_bind_int(st, 2, count);
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    const double ms = msSince(t);
    sqlite3_close(db);
    if (rows) *rows = out.size();
    return ms;
}

bool pump(const std::function<bool()>& pred) { return kit::RunLoop::main().runUntil(pred, 60); }

}  // namespace

int main(int argc, char** argv) {
    int count = 10000, runs = 5;
    bench::Options("vyr-bench-chat",
                   "Opens a conversation of stored messages in the chat screen to its first painted page, pages back\n"
                   "ten times, and prints each step's time beside a bare SQLite read of the same rows.")
        .add("--messages", "N", "messages in the conversation", count, 1, 10000000)
        .add("--runs", "R", "openings measured, the median printed", runs, 1, 1000)
        .parse(argc, argv);
    constexpr int kPages = 10;

    bench::MessagingWorld world("vyr-bench-chat");
    const fs::path& root = world.root;
    auto& server = world.server;
    const fs::path userDir = root / "client" / "users" / "alice";
    fs::create_directories(userDir);
    seed(userDir, count);

    im::Client::Options o;
    o.home = root / "client";
    o.port = server.port();
    auto client = im::Client::create(o);
    client->registerApp("bench#vyr", "bench");
    bool signedIn = false;
    client->signIn("alice", "pw", [&](auto, im::OptError e) {
        if (e) fail("sign-in: " + e->description);
        signedIn = true;
    });
    if (!pump([&] { return signedIn; })) fail("no sign-in");

    auto window = std::make_shared<kit::Window>();
    window->makeKeyAndVisible();
    std::vector<double> open, paint;
    std::vector<std::vector<double>> pages(kPages);
    int lastRows = 0;
    for (int run = 0; run < runs; ++run) {
        auto nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
        window->setRootViewController(nav);
        kit::Renderer::render(*window, 1);
        auto t = Clock::now();
        auto chat = ChatViewController::initWithChatter("bob", false, client);
        nav->pushViewController(chat, false);
        if (!pump([&] { return chat->isViewLoaded() && !chat->isBusy() && chat->messageRowCount() > 0; }))
            fail("the first page did not come");
        kit::Renderer::render(*window, 1);
        open.push_back(msSince(t));
        for (int p = 0; p < kPages; ++p) {
            const int before = chat->messageRowCount();
            t = Clock::now();
            chat->loadMoreMessages();
            if (!pump([&] { return !chat->isBusy(); })) fail("a page did not come");
            kit::Renderer::render(*window, 1);
            pages[size_t(p)].push_back(msSince(t));
            if (chat->messageRowCount() != std::min(count, before + ChatViewController::kPageSize))
                fail("a page brought " + std::to_string(chat->messageRowCount() - before) + " messages");
        }
        lastRows = chat->messageRowCount();
        // What painting the window alone costs, for reading the figures above.
        t = Clock::now();
        kit::Renderer::render(*window, 1);
        paint.push_back(msSince(t));
        nav->popViewController(false);
        kit::RunLoop::main().runFor(0.05);
    }

    const fs::path store = userDir / "store.sqlite";
    std::printf("vyr-bench-chat: a conversation of %d stored messages, median of %d runs (ms)\n", count, runs);
    std::printf("%-28s %10s %10s %8s\n", "step", "screen", "bare read", "rows");
    auto floor = [&](int rows) {
        std::vector<double> v;
        size_t got = 0;
        for (int r = 0; r < runs; ++r) v.push_back(bareRead(store, rows, &got));
        return std::make_pair(median(v), got);
    };
    auto [f0, n0] = floor(ChatViewController::kPageSize);
    std::printf("%-28s %10.2f %10.3f %8zu\n", "first painted page", median(open), f0, n0);
    double lastPage = 0, lastFloor = 0;
    for (int p = 0; p < kPages; ++p) {
        auto [f, n] = floor(ChatViewController::kPageSize * (p + 2));
        std::printf("%-28s %10.2f %10.3f %8zu\n", ("page back " + std::to_string(p + 1)).c_str(), median(pages[size_t(p)]),
                    f, n);
        lastPage = median(pages[size_t(p)]), lastFloor = f;
    }
    auto [all, nAll] = floor(count);
    std::printf("%-28s %10s %10.3f %8zu\n", "(whole conversation, bare)", "-", all, nAll);
    std::printf("%-28s %10.2f %10s %8s\n", "(painting the window alone)", median(paint), "-", "-");
    std::printf("messages shown after ten pages: %d\n", lastRows);
    bench::Result(stdout, "chat: " + bench::Thousands(count) + " messages, first painted page", median(open), f0, "ms", "far under 16.7 ms");
    bench::Result(stdout, "chat: tenth page back, painted", lastPage, lastFloor, "ms", "far under 16.7 ms");

    window.reset();
    client.reset();
    kit::RunLoop::main().runFor(0.1);
    server.stop();
    fs::remove_all(root);
    return 0;
}
