// The memory a chat of picture messages takes when their thumbnails are far
// larger than a bubble: another user sends N pictures, and the thumbnails the
// server hands out are replaced by a hostile one (a 170 KB PNG of 6300 x 6300
// pixels, or a JPEG of 6000 x 4500); the receiver opens the chat in a headless
// window and scrolls through it with the wheel, each screen painted once its
// bubbles show their pictures. Prints the peak resident memory (VmHWM) before
// the chat opens and at the end, and the time to the first screen of pictures.
//
//   vyr-bench-chat-thumbs [--messages N] [--picture png|jpeg|honest]
//
// "honest" keeps the thumbnails the sender made (at most 200 pixels): the floor.
// Asserts nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "bench/BenchMessaging.h"
#include "bench/BenchSupport.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/platform/kit/graphics/BigPictures.h"

namespace fs = std::filesystem;

namespace {

void fail(const std::string& why) {
    std::fprintf(stderr, "vyr-bench-chat-thumbs: %s\n", why.c_str());
    std::exit(1);
}

// A /proc/self/status figure in MiB ("VmHWM", "VmRSS").
double statusMiB(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return 0;
}

bool pump(const std::function<bool()>& pred, double seconds = 120) { return kit::RunLoop::main().runUntil(pred, seconds); }

std::shared_ptr<im::Client> signedIn(const fs::path& home, uint16_t port, const std::string& user) {
    im::Client::Options o;
    o.home = home;
    o.port = port;
    auto client = im::Client::create(o);
    client->registerApp("bench#vyr", "bench");
    bool done = false;
    client->signIn(user, "pw", [&](auto, im::OptError e) {
        if (e) fail("sign-in: " + e->description);
        done = true;
    });
    if (!pump([&] { return done; }, 30)) fail("no sign-in");
    return client;
}

im::Picture photo(int width, int height) {
    im::Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        p.rgba[i] = uint8_t(i / 4 % 251), p.rgba[i + 1] = uint8_t(i / 1000 % 253), p.rgba[i + 2] = 128, p.rgba[i + 3] = 255;
    return p;
}

// Every image bubble on screen shows a picture (its thumbnail, or the failure image).
bool picturesShown(kit::TableView& table) {
    for (const auto& ip : table.indexPathsForVisibleRows()) {
        auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table.cellForRow(ip));
        auto bubble = cell ? std::dynamic_pointer_cast<EMChatImageBubbleView>(cell->bubbleView()) : nullptr;
        if (bubble && !bubble->imageView()->image()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 20;
    std::string picture = "png";
    const char* usage = "usage: vyr-bench-chat-thumbs [--messages N] [--picture png|jpeg|honest]";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s\n", usage);
            return 0;
        }
        if (i + 1 >= argc) fail(usage);
        if (a == "--messages") count = std::atoi(argv[++i]);
        else if (a == "--picture") picture = argv[++i];
        else fail(usage);
    }
    if (count < 1 || (picture != "png" && picture != "jpeg" && picture != "honest")) fail(usage);

    bench::MessagingWorld world("vyr-bench-chat-thumbs");
    const fs::path& root = world.root;
    auto& server = world.server;
    auto bob = signedIn(root / "bob", server.port(), "bob");
    std::vector<im::MessagePtr> sent;
    for (int i = 0; i < count; ++i)
        sent.push_back(bob->sendMessage(im::Message::create("alice", {std::make_shared<im::ImageBody>(photo(640, 480), "image.jpg")})));
    if (!pump([&] {
            for (const auto& m : sent)
                if (m->deliveryState() != im::DeliveryState::Delivered) return false;
            return true;
        }))
        fail("the pictures were not sent");
    if (picture != "honest") {
        const auto bomb = picture == "png" ? kit::test::flatPng(6300, 6300) : kit::test::quadrantJpeg(6000, 4500);
        int replaced = 0;
        for (const auto& m : sent) {
            const std::string key = std::dynamic_pointer_cast<im::ImageBody>(m->firstBody())->thumbnailRemotePath();
            for (const auto& entry : fs::recursive_directory_iterator(root / "server"))
                if (entry.is_regular_file() && key.find(entry.path().filename().string()) != std::string::npos) {
                    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
                        .write(reinterpret_cast<const char*>(bomb.data()), std::streamsize(bomb.size()));
                    ++replaced;
                }
        }
        if (replaced != count) fail("the server's thumbnails were not found");
        std::printf("each thumbnail: %s of %zu bytes\n", picture == "png" ? "a PNG of 6300 x 6300" : "a JPEG of 6000 x 4500",
                    bomb.size());
    }

    auto alice = signedIn(root / "alice", server.port(), "alice");
    auto conversation = alice->conversation("bob", false);
    if (!pump([&] {
            auto all = conversation ? conversation->loadMessages(count, INT64_MAX) : std::vector<im::MessagePtr>{};
            if (int(all.size()) < count) return false;
            for (const auto& m : all)
                if (std::dynamic_pointer_cast<im::ImageBody>(m->firstBody())->thumbnailDownloadState() !=
                    im::DownloadState::Succeeded)
                    return false;
            return true;
        }))
        fail("the thumbnails did not arrive");
    // The peak from here on: what making the hostile pictures took does not count.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = statusMiB("VmHWM");

    auto window = std::make_shared<kit::Window>();
    window->makeKeyAndVisible();
    kit::TestDriver driver(window);
    auto nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
    window->setRootViewController(nav);
    kit::Renderer::render(*window, 2);
    const auto t = bench::Clock::now();
    auto chat = ChatViewController::initWithChatter("bob", false, alice);
    nav->pushViewController(chat, false);
    // Decoding every thumbnail whole on the way in takes minutes: the wait is long, and a chat that
    // never opens still prints how far the memory went.
    if (!pump([&] { return chat->isViewLoaded() && !chat->isBusy() && chat->messageRowCount() > 0; }, 900))
        fail("the chat did not open within 900 s; peak resident " + std::to_string(int(statusMiB("VmHWM"))) + " MiB");
    const double opened = bench::msSince(t);
    auto table = chat->tableView();
    auto shown = [&] {
        window->layoutIfNeeded();
        if (!pump([&] { return picturesShown(*table); })) fail("the pictures never showed");
        kit::Renderer::render(*window, 2);
    };
    shown();
    const double firstScreen = bench::msSince(t);
    // Up to the first message and down again, a few rows at a time.
    int screens = 1;
    for (int step = 0; step < 200 && table->contentOffset().y > 0; ++step, ++screens) {
        driver.wheel(*table, 0, -150);
        shown();
    }
    for (int step = 0; step < 200 && table->contentOffset().y + table->bounds().height() < table->contentSize().height - 1;
         ++step, ++screens) {
        driver.wheel(*table, 0, 150);
        shown();
    }
    const double total = bench::msSince(t);
    const double peak = statusMiB("VmHWM");
    std::printf("vyr-bench-chat-thumbs: %d picture messages (%s thumbnails), %d screens painted\n", count,
                picture.c_str(), screens);
    std::printf("%-44s %10.0f MiB\n", "peak resident before the chat opens", before);
    std::printf("%-44s %10.0f MiB\n", "peak resident, the chat open and scrolled", peak);
    std::printf("%-44s %10.0f MiB\n", "resident at the end", statusMiB("VmRSS"));
    std::printf("%-44s %10.0f ms\n", "chat open (its rows made)", opened);
    std::printf("%-44s %10.0f ms\n", "first screen of pictures", firstScreen);
    std::printf("%-44s %10.0f ms\n", "up to the top and down again", total);
    bench::Result(stdout, "chat: " + std::to_string(count) + " " + picture + " thumbnails, peak resident", peak, before,
                  "MiB", "under 400 MiB");

    nav->popViewController(false);
    chat.reset();
    window.reset();
    alice.reset();
    bob.reset();
    kit::RunLoop::main().runFor(0.1);
    server.stop();
    fs::remove_all(root);
    return 0;
}
