#pragma once
// Two real clients through the messaging server (TwoClientTest) with the UI
// world on the real clock (a 320x568 key window and its test driver), for the
// chat screens and the pages they open. The app's home and the shared disk cache are this test's own.

#include <memory>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "app/core/MyCache.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/ui/UiWorld.h"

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

// The chat screen on a navigation stack over an empty root in that window.
// Subclasses put the stack up and take it down where their own set-up needs.
class ChatStackTest : public ChatWindowTest {
protected:
    void showStack() {
        root = std::make_shared<kit::ViewController>();
        nav = std::make_shared<kit::NavigationController>(root);
        window->setRootViewController(nav);
        driver->pump();
    }
    void dropStack() {
        nav.reset();
        root.reset();
        chat.reset();
    }
    // The chat of `user` with `chatter`, alone on the navigation stack above the root.
    void openChat(Peer& user, const std::string& chatter) {
        if (chat) nav->popToRootViewController(false);
        chat = ChatViewController::initWithChatter(chatter, false, user.client);
        nav->pushViewController(chat, false);
        window->layoutIfNeeded();
        driver->pump();
        ASSERT_TRUE(waitUntil([&] { return chat->isViewLoaded() && !chat->isBusy(); }));
        ASSERT_TRUE(drainMain());
        window->layoutIfNeeded();
    }

    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<ChatViewController> chat;
};

}  // namespace im::test
