#pragma once
// Two real clients through the messaging server (TwoClientTest) with a
// 320x568 key window and its test driver, for the chat screens and the pages
// they open. The app's home and the shared disk cache are this test's own.

#include <memory>

#include "app/MyCache.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/platform/im/ImTestSupport.h"

namespace im::test {

class ChatWindowTest : public TwoClientTest {
protected:
    void SetUp() override {
        TwoClientTest::SetUp();
        kit::AppHome::setPath((root_ / "app").string());
        // The shared disk cache (nicks, heads) of this test's home, not an earlier test's.
        MyCache::setMyCacheFolderName("0");
        kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
        window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
        driver = std::make_unique<kit::TestDriver>(window);
    }
    // Screens the test holds go first (the subclass's TearDown), then the window.
    void TearDown() override {
        driver.reset();
        window.reset();
        TwoClientTest::TearDown();
        kit::AppHome::setPath("");
    }

    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::TestDriver> driver;
};

}  // namespace im::test
