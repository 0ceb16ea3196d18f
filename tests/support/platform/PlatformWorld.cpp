/*
 * Starts the platform simulators, points this process's SDK at them and undoes it again. Two flags
 * record how far the start got, so stop() takes back that part and a second stop() does nothing.
 */
#include "tests/support/platform/PlatformWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/RunLoop.h"

namespace vyrtest {

void PlatformWorld::startServers(sim::SimDataSet data) {
    // Set before anything can fail: an ASSERT returns early, and stop() must still stop what did
    // start.
    started_ = true;
    platform = std::make_unique<sim::PlatformServer>(std::move(data));
    ASSERT_TRUE(platform->start());
    ASSERT_TRUE(lookup.start());
    lookup.setPlatform("127.0.0.1", platform->port());
}

void PlatformWorld::start(sim::SimDataSet data) {
    kit::RunLoop::main().bindToCurrentThread();
    ASSERT_NO_FATAL_FAILURE(startServers(std::move(data)));
    wired_ = true;
    kit::Reachability::setOverride(true);
    setenv("VYR_LOOKUP_HOST", "127.0.0.1", 1);
    setenv("VYR_LOOKUP_PORT", std::to_string(lookup.port()).c_str(), 1);
}

int PlatformWorld::signIn(const std::string& user, const std::string& password, double seconds) {
    // 999 stands for no answer yet; the wait ends when the callback replaces it.
    int code = 999;
    CVyrCallBackManager record(this, CVyrCallBackManager::CodeSelector([&](int c) { code = c; }));
    SdkLogin("127.0.0.1", lookup.port(), user, password, &record);
    waitUntil([&] { return code != 999; }, seconds);
    return code;
}

void PlatformWorld::stop() {
    if (wired_) {
        // Signs out while the servers are still up; the connection is closed only after they stop.
        SdkLoginOff();
        kit::Reachability::setOverride(std::nullopt);
    }
    if (started_) {
        lookup.stop();
        if (platform) platform->stop();
    }
    if (wired_) {
        PlatformClient::Instance().Close();
        unsetenv("VYR_LOOKUP_HOST");
        unsetenv("VYR_LOOKUP_PORT");
    }
    started_ = wired_ = false;
}

}  // namespace vyrtest
