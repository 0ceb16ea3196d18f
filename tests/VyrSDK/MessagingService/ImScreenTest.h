#pragma once
// A fixture for the chat module's screens against the messaging server: the
// view fixture (virtual clock, 320x568 key window, driver), a fresh application
// home, and the process-wide messaging client configured for the test
// process's server. Answers of the server are pumped in real time; the
// virtual clock only moves when a test advances it.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/im/Client.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/kit/ui/UiTest.h"
#include "tests/support/im/ImWorld.h"

namespace imscreens {


class ImScreenTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        kit::AppHome::setPath(home.path());
        static std::atomic<int> serial{0};
        suffix = std::to_string(std::random_device{}() % 100000) + "_" + std::to_string(serial++);
        client = vyrtest::ImWorld::sharedClient();
    }
    void TearDown() override {
        messaging.stop();
        kit::UiTest::TearDown();
        kit::AppHome::setPath("");
    }
    sim::messaging::MessagingServer& server() { return vyrtest::ImWorld::server(); }
    // A fresh account of this test (names differ between tests of one process).
    std::string account(const std::string& base) {
        std::string name = base + suffix;
        server().createAccount(name, "pw");
        return name;
    }
    bool signInShared(const std::string& user) { return messaging.signInShared(user); }
    // Another user's client, signed in.
    std::shared_ptr<im::Client> peer(const std::string& user) {
        return messaging.signedInClient(user, home / ("peer-" + user + "-" + std::to_string(peers.size())));
    }
    // A navigation stack on the window with `root` at the bottom. Its bar is opaque, as the
    // application's bars with their background image are: screens start below it.
    std::shared_ptr<kit::NavigationController> showInNavigation(std::shared_ptr<kit::ViewController> root) {
        auto nav = std::make_shared<kit::NavigationController>(std::move(root));
        nav->navigationBar()->setTranslucent(false);
        window->setRootViewController(nav);
        driver->advance(0.5);
        return nav;
    }

    apptest::TempFolder home;
    vyrtest::ImWorld messaging;
    std::shared_ptr<im::Client> client;
    std::vector<std::shared_ptr<im::Client>>& peers = messaging.clients;
    std::string suffix;
};

}  // namespace imscreens
