// vyr-sim: the loopback simulators with the demo data set, until stopped.
//
//   vyr-sim [--data FILE] [--lookup-port N] [--platform-port N] [--messaging-port N] [--store-port N]
//           [--messaging-data DIR] [--ready-file FILE]
//
// Ports default to 0 (ephemeral). Every online camera of the data set with a
// "relayPort" gets a camera relay (RelaySettings.h); the platform hands out the
// port each relay really listens on. Once everything listens it prints one line
// per server and, with --ready-file, writes {"lookupPort":N,"platformPort":M,
// "messagingPort":K,"storePort":S,"relays":{camera id: port}} there. SIGINT or SIGTERM stops it.
// Without --messaging-data the messaging server keeps its state in a folder of
// the temp folder made for this run, removed when it stops.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sim/messaging/MessagingServer.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/StoreLookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/relay/RelayServer.h"
#include "sim/relay/RelaySettings.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vyr-sim [--data FILE] [--lookup-port N] [--platform-port N] [--messaging-port N] [--store-port N]\n"
                 "               [--messaging-data DIR] [--ready-file FILE]\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataPath = std::string(VYR_RESOURCES_DIR) + "/sim/demo.json";
    std::string readyFile;
    std::string messagingData;
    int lookupPort = 0, platformPort = 0, messagingPort = 0, storePort = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--data") dataPath = v;
        else if (a == "--lookup-port") lookupPort = std::atoi(v.c_str());
        else if (a == "--platform-port") platformPort = std::atoi(v.c_str());
        else if (a == "--messaging-port") messagingPort = std::atoi(v.c_str());
        else if (a == "--store-port") storePort = std::atoi(v.c_str());
        else if (a == "--messaging-data") messagingData = v;
        else if (a == "--ready-file") readyFile = v;
        else return usage();
    }
    std::optional<sim::SimDataSet> data = sim::SimDataSet::load(dataPath);
    if (!data) {
        std::fprintf(stderr, "vyr-sim: cannot read the data set %s\n", dataPath.c_str());
        return 2;
    }

    std::optional<std::vector<sim::RelaySetting>> relaySettings = sim::loadRelaySettings(dataPath);
    if (!relaySettings) {
        std::fprintf(stderr, "vyr-sim: cannot read the cameras of %s\n", dataPath.c_str());
        return 2;
    }

    // Block the stop signals before any thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The relays first: the platform must know their ports.
    std::vector<std::unique_ptr<sim::RelayServer>> relays;
    for (const sim::RelaySetting& r : *relaySettings) {
        auto relay = std::make_unique<sim::RelayServer>(r.stream);
        if (!relay->start(r.port)) {
            std::fprintf(stderr, "vyr-sim: cannot listen for the relay of %s on port %u\n", r.stream.cameraId.c_str(),
                         r.port);
            return 3;
        }
        for (sim::SimCamera& c : data->cameras) {
            if (c.id == r.stream.cameraId) c.relayPort = relay->port();
        }
        relays.push_back(std::move(relay));
    }

    sim::PlatformServer platform(*data);
    if (!platform.start(static_cast<uint16_t>(platformPort))) {
        std::fprintf(stderr, "vyr-sim: cannot listen for the platform on port %d\n", platformPort);
        return 3;
    }
    sim::LookupServer lookup;
    lookup.setPlatform("127.0.0.1", platform.port());
    if (!lookup.start(static_cast<uint16_t>(lookupPort))) {
        std::fprintf(stderr, "vyr-sim: cannot listen for the look-up on port %d\n", lookupPort);
        return 3;
    }
    // The store's version look-up: the client's own version is published, so
    // the walk meets no update alert.
    sim::StoreLookupServer store;
    store.publish({"com.tarnix.vyr", "1.0", "", "http://127.0.0.1/vyr"});
    if (!store.start(static_cast<uint16_t>(storePort))) {
        std::fprintf(stderr, "vyr-sim: cannot listen for the store look-up on port %d\n", storePort);
        return 3;
    }
    // The messaging service: the platform's messaging accounts, and a scripted
    // user who accepts friend requests and answers. Its state stays in
    // --messaging-data (a fresh folder per run by default).
    std::error_code ignored;
    std::filesystem::path imData = messagingData.empty()
                                       ? std::filesystem::temp_directory_path(ignored) /
                                             ("vyr-sim-messaging-" + std::to_string(getpid()))
                                       : std::filesystem::path(messagingData);
    // Only a folder this run makes is removed at the end, never one it was given or found.
    const bool ownFolder = messagingData.empty() && !std::filesystem::exists(imData, ignored);
    auto removeOwnFolder = [&] {
        if (ownFolder) std::filesystem::remove_all(imData, ignored);
    };
    std::unique_ptr<sim::messaging::MessagingServer> messaging;
    try {
        messaging = std::make_unique<sim::messaging::MessagingServer>(
            sim::messaging::MessagingServer::Options{imData, static_cast<uint16_t>(messagingPort)});
        messaging->start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vyr-sim: cannot start the messaging server: %s\n", e.what());
        messaging.reset();
        removeOwnFolder();
        return 3;
    }
    for (const auto& u : data->users)
        if (!u.imUser.empty()) messaging->createAccount(u.imUser, u.imPassword);
    sim::messaging::ScriptedUserOptions helper;
    helper.user = "vyr_helper";
    helper.password = "vyr-helper-pw";
    messaging->addScriptedUser(helper);

    std::printf("vyr-sim: look-up service on 127.0.0.1:%u\n", lookup.port());
    std::printf("vyr-sim: store look-up on 127.0.0.1:%u\n", store.port());
    std::printf("vyr-sim: platform server on 127.0.0.1:%u\n", platform.port());
    std::printf("vyr-sim: messaging server on 127.0.0.1:%u\n", messaging->port());
    nlohmann::json relayPorts = nlohmann::json::object();
    for (const auto& relay : relays) {
        const sim::RelayStream& s = relay->stream();
        std::printf("vyr-sim: relay of camera %s (%dx%d, %d fps) on 127.0.0.1:%u\n", s.cameraId.c_str(), s.width,
                    s.height, s.fps, relay->port());
        relayPorts[s.cameraId] = relay->port();
    }
    std::fflush(stdout);
    if (!readyFile.empty()) {
        nlohmann::json ready{{"lookupPort", lookup.port()},
                             {"platformPort", platform.port()},
                             {"messagingPort", messaging->port()},
                             {"storePort", store.port()},
                             {"relays", relayPorts}};
        std::ofstream(readyFile) << ready.dump() << "\n";
    }

    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::printf("vyr-sim: stopping\n");
    lookup.stop();
    store.stop();
    platform.stop();
    messaging->stop();
    for (auto& relay : relays) relay->stop();
    messaging.reset();
    removeOwnFolder();
    return 0;
}
