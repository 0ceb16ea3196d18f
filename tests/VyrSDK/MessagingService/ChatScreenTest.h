#pragma once
// A fixture for the chat module's screens against the messaging server: the
// view-test set-up (virtual clock, 320x568 screen, key window, test driver)
// with the process-wide messaging client signed in as a fresh user, a
// navigation stack to push screens on, the local request store in a
// temporary home, and other users as clients of their own or scripted users
// of the server. Library answers come from the server over loopback: tests
// pump the main loop until they arrive.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/ManagedStore.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/kit/ui/UiTest.h"
#include "tests/support/im/ImWorld.h"

namespace chattest {

class ChatScreenTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        kit::AppHome::setPath(home.path());
        ASSERT_TRUE(kit::ManagedContext::setupDefaultStore("UIDemo"));
        static std::atomic<int> serial{0};
        suffix = std::to_string(std::random_device{}() % 100000) + "_" + std::to_string(serial++);
        me = "me" + suffix;
        server().createAccount(me, "pw");
        ApplyViewController::shareController()->clear();
        client = vyrtest::ImWorld::sharedClient();
        ASSERT_TRUE(messaging.signInShared(me)) << me << " could not sign in";
        root = std::make_shared<kit::ViewController>();
        root->setTitle("root");
        nav = std::make_shared<kit::NavigationController>(root);
        // Opaque, as the application's bars are (they carry a background image).
        nav->navigationBar()->setTranslucent(false);
        window->setRootViewController(nav);
        driver->pump();
    }
    void TearDown() override {
        for (auto& a : driver->alerts()) a->dismissWithClickedButtonIndex(a->cancelButtonIndex(), false);
        nav.reset();
        root.reset();
        messaging.stop();
        ApplyViewController::shareController()->clear();
        kit::ManagedContext::resetDefaultStore();
        kit::AppHome::setPath("");
        kit::UiTest::TearDown();
    }

    static sim::messaging::MessagingServer& server() { return vyrtest::ImWorld::server(); }
    // Another user with a client of its own, signed in.
    std::shared_ptr<im::Client> peer(const std::string& name) {
        server().createAccount(name, "pw");
        return messaging.signedInClient(name, (std::filesystem::path(home.path()) / ("peer-" + name)).string());
    }
    // Pushes a screen the way the screen before it does, and lets it settle.
    void push(const std::shared_ptr<kit::ViewController>& screen) {
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        driver->pump();
    }
    // The alert on top, if any.
    std::shared_ptr<kit::AlertView> topAlert() const {
        auto all = driver->alerts();
        return all.empty() ? nullptr : all.back();
    }
    bool contactOf(const std::shared_ptr<im::Client>& c, const std::string& user, int follow) const {
        for (const auto& k : c->contacts())
            if (k.username == user && k.followState == follow) return true;
        return false;
    }

    apptest::TempFolder home;
    std::string suffix, me;
    vyrtest::ImWorld messaging;
    std::shared_ptr<im::Client> client;
    std::vector<std::shared_ptr<im::Client>>& peers = messaging.clients;
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
};

}  // namespace chattest
