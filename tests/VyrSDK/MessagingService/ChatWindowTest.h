#pragma once
// Two real clients through the messaging server (TwoClientTest) with the UI
// world on the real clock (a 320x568 key window and its test driver), for the
// chat screens and the pages they open. The app's home and the shared disk cache are this test's own.

#include <memory>

#include "app/MyCache.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/UiWorld.h"

namespace im::test {

class ChatWindowTest : public TwoClientTest {
protected:
    void SetUp() override {
        TwoClientTest::SetUp();
        kit::AppHome::setPath((root_ / "app").string());
        // The shared disk cache (nicks, heads) of this test's home, not an earlier test's.
        MyCache::setMyCacheFolderName("0");
        ui.start(vyrtest::UiWorld::Clock::Real);
    }
    // Screens the test holds go first (the subclass's TearDown), then the window.
    void TearDown() override {
        ui.stop();
        TwoClientTest::TearDown();
        kit::AppHome::setPath("");
    }

    vyrtest::UiWorld ui;
    std::shared_ptr<kit::Window>& window = ui.window;
    std::unique_ptr<kit::TestDriver>& driver = ui.driver;
};

}  // namespace im::test
