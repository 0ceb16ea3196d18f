#pragma once
// What the messaging benchmarks start from: a folder of their own, the app's home in it, the
// phone's screen, a messaging server there, and alice signed in as the shared client.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/im/Client.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Screen.h"
#include "sim/messaging/MessagingServer.h"

namespace bench {

// The benchmark's folder (the temp folder's `name-<pid>`), with the main loop on this thread,
// the app's home in the folder and the phone's screen.
inline std::filesystem::path prepareMessagingRoot(const std::string& name) {
    kit::RunLoop::main().bindToCurrentThread();
    const std::filesystem::path root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    kit::AppHome::setPath((root / "app").string());
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    return root;
}

// The folder and a running server in it with the accounts alice and bob.
struct MessagingWorld {
    explicit MessagingWorld(const std::string& name) : root(prepareMessagingRoot(name)), server({root / "server", 0}) {
        server.start();
        server.createAccount("alice", "pw");
        server.createAccount("bob", "pw");
    }
    std::filesystem::path root;
    sim::messaging::MessagingServer server;
};

// Alice signed in as the shared client with its home under `home`; an empty text when she is,
// else what went wrong.
inline std::string signInSharedAlice(const std::filesystem::path& home, uint16_t port, double seconds) {
    im::Client::Options o;
    o.home = home;
    o.port = port;
    im::Client::configureShared(o);
    auto client = im::Client::shared();
    client->registerApp("bench#vyr", "bench");
    bool done = false;
    std::string error;
    client->signIn("alice", "pw", [&](auto, im::OptError e) {
        if (e) error = "alice cannot sign in: " + e->description;
        done = true;
    });
    if (!kit::RunLoop::main().runUntil([&] { return done; }, seconds)) return "no sign-in";
    return error;
}

}  // namespace bench
