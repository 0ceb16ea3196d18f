#pragma once
// The platform simulator and its look-up service on loopback, with the SDK
// signed in through SdkLogin as "alice" (the main loop pumped until the
// log-in reports). Reachability is forced on while it runs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/RunLoop.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"

struct SignedInPlatform {
    sim::LookupServer lookup;
    std::unique_ptr<sim::PlatformServer> platform;

    // Fails the test (fatally) when a server does not start or the log-in fails.
    void start(sim::SimDataSet data) {
        kit::RunLoop::main().bindToCurrentThread();
        platform = std::make_unique<sim::PlatformServer>(std::move(data));
        ASSERT_TRUE(platform->start());
        ASSERT_TRUE(lookup.start());
        lookup.setPlatform("127.0.0.1", platform->port());
        kit::Reachability::setOverride(true);
        int code = 999;
        CVyrCallBackManager record(this, CVyrCallBackManager::CodeSelector([&](int c) { code = c; }));
        SdkLogin("127.0.0.1", lookup.port(), "alice", "secret", &record);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return code != 999; }, 60));
        ASSERT_EQ(code, 0);
    }
    void stop() {
        SdkLoginOff();
        kit::Reachability::setOverride(std::nullopt);
        lookup.stop();
        if (platform) platform->stop();
        PlatformClient::Instance().Close();
    }
};
