// Opening a long conversation in the chat screen: from the push to the first
// painted page, then ten pages back, each to its painted list; beside each
// figure the floor, a bare SQLite read of the same rows from the same store.
// Then a burst into the open chat: the conversation paged back until the
// screen holds `--rows` messages, "bob" sends `--burst` texts on a link of his
// own as fast as the server takes them, and the screen shows them while the
// window is painted 60 times a second. Measured: messages shown a second
// beside the floor, the messages alice's store takes a second in the same
// burst; the main loop's longest wait (a 5 ms timer's longest gap, beside its
// gap with nothing to do); a bare table of as many rows taking the same
// appends; and how long the main loop takes to quit when asked during a
// second burst, the screen then closed.
//
//   vyr-bench-chat [--messages N] [--runs R] [--rows R] [--burst B] [--seconds S]
//
// The store is the messaging library's own (seeded in one transaction), the
// client signed in to an in-process messaging server on loopback, the screen
// in a headless window painted by the renderer. Figures are medians of R runs
// in milliseconds. The first page reads 20 rows, whatever the conversation's
// length: its figure stays near the floor's while a read of the whole
// conversation (printed last) grows with it.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "bench/BenchFlood.h"
#include "bench/BenchMessaging.h"
#include "bench/BenchSupport.h"
#include "platform/im/Client.h"
#include "platform/im/LocalStore.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/Window.h"
#include "sim/messaging/MessagingServer.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::GapMeter;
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

nlohmann::json burstText(int burst, int i) {
    return {{"id", "burst-" + std::to_string(burst) + "-" + std::to_string(i)},
            {"to", "alice"},
            {"group", false},
            {"bodies", nlohmann::json::array({{{"type", "text"},
                                               {"text", "突发 " + std::to_string(burst) + "-" + std::to_string(i) +
                                                            " 仓库巡检记录[):] line of text"}}})}};
}

// The store's count of bob's rows, watched on a thread: when it first reached `target`
// (ms since `start`, -1 while it has not).
class StoreWatch {
public:
    StoreWatch(const fs::path& store, int target, Clock::time_point start) : count_(store) {
        thread_ = std::thread([this, target, start] {
            while (!done_) {
                if (count_.count() >= target) {
                    reachedMs_ = msSince(start);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~StoreWatch() {
        done_ = true;
        thread_.join();
    }
    double reachedMs() const { return reachedMs_.load(); }

private:
    bench::StoreCount count_;
    std::atomic<bool> done_{false};
    std::atomic<double> reachedMs_{-1};
    std::thread thread_;
};

// The bare table: `rows` rows of one height, `appends` more appended one at a time and laid
// out. Appends a second.
class BareRows : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    int rows = 0;
    int numberOfRows(kit::TableView&, int) override { return rows; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath) override {
        auto cell = table.dequeueReusableCell("row");
        return cell ? cell : std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
    }
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 62; }
};

double bareAppends(int rows, int appends) {
    auto model = std::make_shared<BareRows>();
    model->rows = rows;
    auto table = std::make_shared<kit::TableView>(kit::Rect(0, 0, 320, 460));
    table->setDataSource(model);
    table->setDelegate(model);
    table->layoutIfNeeded();
    const auto t = Clock::now();
    for (int i = 0; i < appends; ++i) {
        ++model->rows;
        table->insertRows({{0, model->rows - 1}}, kit::TableViewRowAnimation::None);
        table->layoutIfNeeded();
    }
    return appends / (msSince(t) / 1000);
}

struct BurstFigures {
    double shownPerSecond = 0, storedPerSecond = 0, longestWaitMs = 0, idleWaitMs = 0, quitMs = 0, fillSeconds = 0;
    int shown = 0, rows = 0;
    bool complete = false;
};

BurstFigures burstIntoOpenChat(kit::Window& window, const std::shared_ptr<im::Client>& client, uint16_t port,
                               const fs::path& store, int rows, int burst, int seconds) {
    auto& loop = kit::RunLoop::main();
    BurstFigures f;
    auto nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
    window.setRootViewController(nav);
    auto chat = ChatViewController::initWithChatter("bob", false, client);
    nav->pushViewController(chat, false);
    if (!pump([&] { return chat->isViewLoaded() && !chat->isBusy() && chat->messageRowCount() > 0; }))
        fail("the first page did not come");
    auto t = Clock::now();
    while (chat->messageRowCount() < rows) {
        const int before = chat->messageRowCount();
        chat->loadMoreMessages();
        if (!pump([&] { return !chat->isBusy(); })) fail("a page did not come");
        if (chat->messageRowCount() == before) break;
    }
    f.fillSeconds = msSince(t) / 1000;
    f.rows = chat->messageRowCount();
    kit::Renderer::render(window, 1);
    {
        GapMeter idle;
        loop.runFor(0.5);
        f.idleWaitMs = idle.longest();
    }

    bench::StoreCount storeCount(store);
    const int stored = storeCount.count();
    auto paint = loop.scheduleTimer(1.0 / 60, [&window] { kit::Renderer::render(window, 1); });
    {
        GapMeter gaps;
        const auto start = Clock::now();
        StoreWatch watch(store, stored + burst, start);
        bench::FloodSender bob(port, burst, [](int i) { return burstText(1, i); });
        if (!bob.error().empty()) fail(bob.error());
        f.complete = loop.runUntil([&] { return chat->messageRowCount() >= f.rows + burst && !chat->isBusy(); },
                                   seconds);
        const double shownMs = msSince(start);
        f.shown = chat->messageRowCount() - f.rows;
        f.shownPerSecond = f.shown / (shownMs / 1000);
        f.longestWaitMs = gaps.longest();
        if (!loop.runUntil([&] { return watch.reachedMs() >= 0; }, seconds)) fail("the store did not take the burst");
        f.storedPerSecond = burst / (watch.reachedMs() / 1000);
    }
    if (!f.complete) {
        paint->invalidate();
        return f;
    }

    // A second burst; once the store holds it, the loop is asked to quit as a window's close does.
    {
        const int target = storeCount.count() + burst;
        const auto start = Clock::now();
        StoreWatch watch(store, target, start);
        bench::FloodSender bob(port, burst, [](int i) { return burstText(2, i); });
        if (!bob.error().empty()) fail(bob.error());
        Clock::time_point asked;
        std::thread closer([&] {
            while (watch.reachedMs() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            asked = Clock::now();
            loop.post([&loop] { loop.quit(); });
        });
        loop.run();
        closer.join();
        paint->invalidate();
        nav->popViewController(false);
        window.setRootViewController(nullptr);
        nav.reset();
        chat.reset();
        f.quitMs = msSince(asked);
    }
    loop.runFor(0.1);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 10000, runs = 5, rows = 10000, burst = 5000, seconds = 120;
    bench::Options("vyr-bench-chat",
                   "Opens a conversation of stored messages in the chat screen to its first painted page, pages back\n"
                   "ten times, and prints each step's time beside a bare SQLite read of the same rows; then sends a\n"
                   "burst of texts into the chat open on many rows and prints the messages shown a second beside\n"
                   "those stored, the main loop's longest wait, and the time to quit during a second burst.")
        .add("--messages", "N", "messages in the conversation", count, 1, 10000000)
        .add("--runs", "R", "openings measured, the median printed", runs, 1, 1000)
        .add("--rows", "R", "messages the chat shows when the burst comes (at most N)", rows, 1, 10000000)
        .add("--burst", "B", "texts in the burst", burst, 1, 1000000)
        .add("--seconds", "S", "longest wait for the burst to show", seconds, 1, 3600)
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

    const BurstFigures b =
        burstIntoOpenChat(*window, client, server.port(), store, std::min(rows, count), burst, seconds);
    const double bare = bareAppends(b.rows, burst);
    std::printf("\nburst of %d texts into the chat open on %d messages (paged back to them in %.1f s):\n", burst, b.rows,
                b.fillSeconds);
    std::printf("  shown:   %d of %d, %.0f a second%s\n", b.shown, burst, b.shownPerSecond,
                b.complete ? "" : " (not all within the time allowed)");
    std::printf("  stored:  %.0f a second (alice's store, the floor)\n", b.storedPerSecond);
    std::printf("  bare table of %d rows appended one row at a time: %.0f a second\n", b.rows, bare);
    std::printf("  main loop's longest wait: %.1f ms (%.1f ms with nothing to do; the window painted at 60 Hz)\n",
                b.longestWaitMs, b.idleWaitMs);
    if (b.complete) std::printf("  quit asked during a second burst: %.1f ms to the loop's end and the screen closed\n", b.quitMs);
    const std::string onRows = " into an open chat of " + bench::Thousands(b.rows) + " rows";
    bench::Result(stdout, "chat: burst" + onRows + ", shown a second", b.shownPerSecond, b.storedPerSecond, "/s",
                  "as fast as stored");
    bench::Result(stdout, "chat: burst" + onRows + ", longest main-loop wait", b.longestWaitMs, b.idleWaitMs, "ms",
                  "under 50 ms");
    if (b.complete)
        bench::Result(stdout, "chat: quit during a burst" + onRows, b.quitMs, 0, "ms", "under 200 ms");

    window.reset();
    client.reset();
    kit::RunLoop::main().runFor(0.1);
    server.stop();
    fs::remove_all(root);
    return 0;
}
