/*
 * Checks whom a NotificationCenter calls when something is posted, on which thread and with what
 * data. Each test uses its own center and counts calls in locals. Delivery finishes before post
 * returns, so the counts can be read straight after it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/kit/runtime/NotificationCenter.h"

namespace {

using kit::Notification;
using kit::NotificationCenter;

TEST(NotificationCenterTest, DeliversSynchronouslyOnThePostingThreadWithObjectAndUserInfo) {
    NotificationCenter center;
    std::thread::id deliveredOn;
    kit::Value object;
    kit::Dictionary info;
    center.addObserver("loginStateChange", [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        object = n.object;
        info = n.userInfo;
    });
    std::thread poster([&] { center.post("loginStateChange", true, {{"reason", "test"}}); });
    // Read before join, because a joined thread reports an empty id.
    auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
    EXPECT_EQ(object, kit::Value(true));
    EXPECT_EQ(info.at("reason"), kit::Value("test"));
}

TEST(NotificationCenterTest, ObserversAreFilteredByNameAndSender) {
    NotificationCenter center;
    int any = 0, fromA = 0;
    int a = 0, b = 0;
    center.addObserver("n", [&](const Notification&) { ++any; });
    // The sender is matched by address. Posts from `a` and `b` both reach the unfiltered observer,
    // giving 2, while this one counts only the post from `a`, giving 1.
    center.addObserver("n", [&](const Notification&) { ++fromA; }, &a);
    center.post("n", {}, {}, &a);
    center.post("n", {}, {}, &b);
    center.post("other");
    EXPECT_EQ(any, 2);
    EXPECT_EQ(fromA, 1);
}

TEST(NotificationCenterTest, RemovedOrExpiredObserversAreNeverCalled) {
    NotificationCenter center;
    int calls = 0;
    auto owner = std::make_shared<int>(1);
    center.addObserver(std::weak_ptr<const void>(owner), "n", [&](const Notification&) { ++calls; });
    int key = 0;
    center.addObserverFor(&key, "n", [&](const Notification&) { ++calls; });
    center.post("n");
    EXPECT_EQ(calls, 2);
    // The two registrations end in different ways: the first when its owner dies, with no explicit
    // removal, the second through the key's address.
    owner.reset();
    center.removeObserversOf(&key);
    center.post("n");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount("n"), 0u);
}

TEST(NotificationCenterTest, AnObserverRemovedDuringADeliveryIsSkipped) {
    NotificationCenter center;
    int second = 0;
    // Captured by reference, since the second observer's id is known only after the first has been
    // registered. The check relies on the first observer being called first.
    NotificationCenter::ObserverId secondId = 0;
    center.addObserver("n", [&](const Notification&) { center.removeObserver(secondId); });
    secondId = center.addObserver("n", [&](const Notification&) { ++second; });
    center.post("n");
    EXPECT_EQ(second, 0);
}

}  // namespace
