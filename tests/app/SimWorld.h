#pragma once
// The servers the screens' tests sign in against, all on loopback:
//  - MessagingWorld: one messaging server per process, and the process-wide
//    messaging client configured for it (its configuration can be set once).
//  - PlatformSims: the look-up and platform simulators with a data set, made
//    the SDK's look-up address (environment) and the network reachable.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/im/Client.h"
#include "platform/kit/net/Reachability.h"
#include "sim/messaging/MessagingServer.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/app/AppTestSupport.h"

namespace apptest {

class MessagingWorld {
public:
    static MessagingWorld& get() {
        static MessagingWorld world;
        return world;
    }
    sim::messaging::MessagingServer& server() { return *server_; }
    // The process-wide client's folder.
    std::filesystem::path sharedHome() const { return std::filesystem::path(folder_.path()) / "shared-client"; }
    // A client of its own (another user), registered like the application's.
    std::shared_ptr<im::Client> makeClient(const std::string& home) {
        im::Client::Options o;
        o.home = home;
        o.port = server_->port();
        o.reconnectDelay = 0.2;
        o.requestTimeout = 20;  // room for a slow answer on a busy machine
        auto client = im::Client::create(o);
        client->registerApp(kAppKey, kPushCert);
        return client;
    }

private:
    static constexpr const char* kAppKey = "test#vyr";
    static constexpr const char* kPushCert = "test-push";
    MessagingWorld() {
        namespace fs = std::filesystem;
        server_ = std::make_unique<sim::messaging::MessagingServer>(
            sim::messaging::MessagingServer::Options{fs::path(folder_.path()) / "server", 0});
        server_->start();
        // The demo's scripted friend, who answers the walk's chat.
        sim::messaging::ScriptedUserOptions helper;
        helper.user = "vyr_helper";
        helper.password = "vyr-helper-pw";
        server_->addScriptedUser(helper);
        im::Client::Options o;
        o.home = fs::path(folder_.path()) / "shared-client";
        o.port = server_->port();
        o.reconnectDelay = 0.2;
        o.requestTimeout = 20;  // room for a slow answer on a busy machine
        im::Client::configureShared(o);
        im::Client::shared()->registerApp(kAppKey, kPushCert);
    }
    TempFolder folder_;
    std::unique_ptr<sim::messaging::MessagingServer> server_;
};

struct PlatformSims {
    std::unique_ptr<sim::PlatformServer> platform;
    sim::LookupServer lookup;

    void start(sim::SimDataSet data) {
        platform = std::make_unique<sim::PlatformServer>(std::move(data));
        ASSERT_TRUE(platform->start());
        ASSERT_TRUE(lookup.start());
        lookup.setPlatform("127.0.0.1", platform->port());
        kit::Reachability::setOverride(true);
        setenv("VYR_LOOKUP_HOST", "127.0.0.1", 1);
        setenv("VYR_LOOKUP_PORT", std::to_string(lookup.port()).c_str(), 1);
    }
    void stop() {
        SdkLoginOff();
        kit::Reachability::setOverride(std::nullopt);
        lookup.stop();
        if (platform) platform->stop();
        PlatformClient::Instance().Close();
        unsetenv("VYR_LOOKUP_HOST");
        unsetenv("VYR_LOOKUP_PORT");
    }
};

}  // namespace apptest
