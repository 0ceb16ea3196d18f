/*
 * Reads one data file twice, as the data set and as relay settings, and starts servers from both
 * before the test body runs. The body fills the shared app pointer by launching the client.
 * TearDown then ends the client before the servers it talks to.
 */
#pragma once
// The demo's world on loopback for end-to-end tests of the client: the demo
// data set's relays, platform, look-up and messaging servers, a temporary
// application home; the test launches the client and walks it.

#include <gtest/gtest.h>

#include "app/launch/ClientLaunch.h"
#include "app/launch/ClientWalk.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/UserDefaults.h"
#include "platform/kit/ui/Application.h"
#include "sim/relay/RelaySettings.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/im/ImWorld.h"
#include "tests/support/platform/PlatformWorld.h"

namespace apptest {

class DemoWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        useFreshHome(home);
        kit::Application::shared().reset();
        std::string demo = std::string(VYR_RESOURCES_DIR) + "/sim/demo.json";
        auto data = sim::SimDataSet::load(demo);
        auto relaySettings = sim::loadRelaySettings(demo);
        ASSERT_TRUE(data && relaySettings);
        for (const auto& r : *relaySettings) {
            auto relay = std::make_unique<sim::RelayServer>(r.stream);
            ASSERT_TRUE(relay->start());
            // The port is known only once the relay has started, so it is copied into the cameras
            // here, before the data set is handed to sims below.
            for (auto& c : data->cameras)
                if (c.id == r.stream.cameraId) c.relayPort = relay->port();
            relays.push_back(std::move(relay));
        }
        auto& messaging = vyrtest::ImWorld::server();
        for (const auto& u : data->users) messaging.createAccount(u.imUser, u.imPassword);
        sims.start(*data);
    }
    void TearDown() override {
        // Null when the body skipped or SetUp failed before a launch; gtest runs TearDown in both
        // cases.
        if (app) ClientLaunch::shutdown(*app);
        app.reset();
        sims.stop();
        for (auto& r : relays) r->stop();
        kit::Application::shared().reset();
        kit::UserDefaults::resetStandardUserDefaults();
        kit::AppHome::setPath("");
    }

    // Declared first, so destroyed last, after the client and servers.
    apptest::TempFolder home;
    vyrtest::PlatformWorld sims;
    std::vector<std::unique_ptr<sim::RelayServer>> relays;
    std::shared_ptr<AppDelegate> app;
};

}  // namespace apptest
