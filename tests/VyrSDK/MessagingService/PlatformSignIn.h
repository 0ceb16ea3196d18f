#pragma once
// The platform simulator and its look-up server on loopback, with the SDK
// signed in as "alice", for tests of what asks the platform for user infos.

#include <gtest/gtest.h>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "platform/kit/runtime/RunLoop.h"
#include "tests/app/SimWorld.h"

namespace platformtest {

struct SignedInPlatform : apptest::PlatformSims {
    // Call with ASSERT_NO_FATAL_FAILURE; stop() signs out and stops both.
    void start(sim::SimDataSet data) {
        ASSERT_NO_FATAL_FAILURE(apptest::PlatformSims::start(std::move(data)));
        int code = 999;
        CVyrCallBackManager record(this, CVyrCallBackManager::CodeSelector([&](int c) { code = c; }));
        SdkLogin("127.0.0.1", lookup.port(), "alice", "secret", &record);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return code != 999; }, 60));
        ASSERT_EQ(code, 0);
    }
};

}  // namespace platformtest
