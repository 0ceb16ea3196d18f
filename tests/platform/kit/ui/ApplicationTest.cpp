/*
 * Plays the part of the phone towards the shared Application and checks what it tells its
 * delegate, what it records and how the screen and animations behave. Events go in through calls
 * such as launch or enterBackground and come out as strings in a Delegate's list; requests such as
 * opening a URL are read back from the application's own records. Application, Screen and
 * AnimationLog are reached as shared state, not created by the tests. Time moves through the
 * fixture's driver, so animation completions can be checked at exact moments.
 */
#include <gtest/gtest.h>

#include "platform/kit/ui/Application.h"
#include "UiTest.h"

namespace kit {
namespace {

using ApplicationTest = UiTest;

// Turns each callback into one string with the interesting part of its argument, so order and
// content are checked in a single comparison.
struct Delegate : ApplicationDelegate {
    std::vector<std::string> events;
    bool didFinishLaunching(const Dictionary& options) override {
        events.push_back("launch " + std::to_string(options.size()));
        return true;
    }
    void didBecomeActive() override { events.push_back("active"); }
    void willResignActive() override { events.push_back("resign"); }
    void didEnterBackground() override { events.push_back("background"); }
    void willEnterForeground() override { events.push_back("foreground"); }
    void willTerminate() override { events.push_back("terminate"); }
    void didRegisterForRemoteNotifications(const Data& token) override {
        events.push_back("token " + std::to_string(token.size()));
    }
    void didFailToRegisterForRemoteNotifications(const std::string& e) override { events.push_back("fail " + e); }
    void didReceiveRemoteNotification(const Dictionary& info) override {
        // The key is looked for first because at would throw on a message without it; such a
        // message is logged as "remote " with nothing after it.
        events.push_back("remote " + (info.count("f") ? info.at("f").asText() : ""));
    }
    void didReceiveLocalNotification(const LocalNotification& n) override { events.push_back("local " + n.alertBody); }
};

TEST_F(ApplicationTest, ThePhonesEventsReachTheDelegateInOrder) {
    auto delegate = std::make_shared<Delegate>();
    auto& app = Application::shared();
    // Set before launch so that the launch itself is heard. The test's own pointer keeps the
    // delegate alive to the end.
    app.setDelegate(delegate);
    EXPECT_TRUE(app.launch({{"k", Value(1)}}));
    app.becomeActive();
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    // Adds no event of its own; it only raises the count checked at the end. The token and the
    // failure are delivered by separate calls.
    app.registerForRemoteNotifications();
    app.deliverDeviceToken(Data(32, 1));
    app.failRemoteRegistration("no network");
    app.receiveRemoteNotification({{"f", Value("u1")}});
    app.receiveLocalNotification({Date(), "新消息", "打开", "", "", {}});
    // One call gives two events, "resign" and then "background". Coming back is not symmetrical:
    // enterForeground gives "foreground" only, and "active" needs its own call.
    app.enterBackground();
    EXPECT_EQ(app.applicationState(), ApplicationState::Background);
    app.enterForeground();
    app.becomeActive();
    app.terminate();
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"launch 1", "active", "token 32", "fail no network", "remote u1", "local 新消息",
                                        "resign", "background", "foreground", "active", "terminate"}));
    EXPECT_EQ(app.remoteRegistrationCount(), 1);
}

TEST_F(ApplicationTest, RecordsWhatItIsAskedToDo) {
    auto& app = Application::shared();
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {{"tel:4008001234", true},       {"telprompt://4008001234", true}, {"http://example.com/a", true},
                 {"https://example.com", true},   {"itms-apps://itunes/app", true}, {"tel:", false},
                 {"ftp://example.com", false},   {"", false}};
    for (const auto& c : cases) EXPECT_EQ(app.openURL(c.url), c.opens) << c.url;
    // Refused URLs are recorded too: five of the eight open, three do not, and all eight are in
    // the list.
    ASSERT_EQ(app.openedURLs().size(), std::size(cases));
    EXPECT_EQ(app.openedURLs().front(), "tel:4008001234");

    app.setApplicationIconBadgeNumber(7);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 7);
    // A negative number is raised to 0. The badge was 7 just before, so the 0 cannot be a
    // leftover.
    app.setApplicationIconBadgeNumber(-3);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    app.setStatusBarStyle(StatusBarStyle::LightContent);
    app.setStatusBarHidden(true, StatusBarAnimation::Slide);
    app.setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(app.statusBarStyle(), StatusBarStyle::LightContent);
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_TRUE(AnimationLog::lastAnimated("Application.setStatusBarHidden"));
    // Pins the numeric value of the enum as well as the stored orientation.
    EXPECT_EQ(int(app.statusBarOrientation()), 3);
    app.scheduleLocalNotification({Date(), "你有一条新消息", "打开", "", "", {}});
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app.scheduledLocalNotifications()[0].alertAction, "打开");
    EXPECT_EQ(app.keyWindow(), window);
}

TEST_F(ApplicationTest, TheDesktopHearsOfNoticesDueNowAndOfTheBadge) {
    auto& app = Application::shared();
    std::vector<std::string> shown;
    std::vector<long> badges;
    // These callbacks refer to the test's local vectors while the application is shared, so they
    // must not stay installed after the test. The reset below drops the presenter, as the last
    // check shows.
    app.setNotificationPresenter([&](const LocalNotification& n) { shown.push_back(n.alertBody); });
    app.setBadgeObserver([&](long b) { badges.push_back(b); });
    app.scheduleLocalNotification({Date::now(), "now", "打开", "", "", {}});
    // Due in an hour, so it is recorded but not presented. The next call has the same date and is
    // presented all the same, which gives two shown and three recorded.
    app.scheduleLocalNotification({Date{Date::now().secondsSince1970 + 3600}, "later", "打开", "", "", {}});
    app.presentLocalNotificationNow({Date{Date::now().secondsSince1970 + 3600}, "at once", "打开", "", "", {}});
    EXPECT_EQ(shown, (std::vector<std::string>{"now", "at once"}));
    EXPECT_EQ(app.scheduledLocalNotifications().size(), 3u) << "every notice is recorded";
    app.setApplicationIconBadgeNumber(3);
    app.setApplicationIconBadgeNumber(-1);
    // The observer hears the corrected value, 0, and not the -1 that was passed in.
    EXPECT_EQ(badges, (std::vector<long>{3, 0}));
    app.reset();
    app.scheduleLocalNotification({Date::now(), "after reset", "打开", "", "", {}});
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ApplicationTest, ScreenProfilesGiveSizeScaleAndMode) {
    struct Case {
        ScreenProfile profile;
        Size size;
    } cases[] = {{ScreenProfile::points320x480(), {320, 480}},
                 {ScreenProfile::points320x568(), {320, 568}},
                 {ScreenProfile::points375x667(), {375, 667}}};
    for (const auto& c : cases) {
        Screen::main().setProfile(c.profile);
        EXPECT_EQ(Screen::main().bounds().size, c.size);
        EXPECT_EQ(Screen::main().scale(), 2);
        // The mode is in pixels, points times scale: 320 x 480 at scale 2 gives 640 x 960.
        EXPECT_EQ(Screen::main().currentModeSize(), (Size{c.size.width * 2, c.size.height * 2}));
        EXPECT_EQ(Window().frame().size, c.size) << "a new window fills the screen";
    }
    ScreenProfile noMode;
    // Without a mode the size is an empty optional, so callers have to check before using it.
    noMode.hasMode = false;
    Screen::main().setProfile(noMode);
    EXPECT_FALSE(Screen::main().currentModeSize().has_value());
    EXPECT_EQ(Device::current().userInterfaceIdiom(), UserInterfaceIdiom::Phone);
}

TEST_F(ApplicationTest, AnimationsSetFinalValuesAtOnceAndCompleteOnTheClock) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    std::vector<bool> done;
    View::animate(
        0.3, [&] { v->setFrame(Rect(100, 0, 10, 10)); v->setAlpha(0); }, [&](bool finished) { done.push_back(finished); });
    // The view holds its final values as soon as animate returns; only the completion waits for
    // the clock.
    EXPECT_EQ(v->frame().origin.x, 100);
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_TRUE(done.empty());
    // Stops just short of the 0.3 seconds, and the further 0.01 reaches them, so the completion is
    // tied to the duration from both sides.
    driver->advance(0.29);
    EXPECT_TRUE(done.empty());
    driver->advance(0.01);
    EXPECT_EQ(done, (std::vector<bool>{true}));
    // Must hold before the next line reads the last record, since back on an empty list is
    // undefined.
    ASSERT_EQ(AnimationLog::count("View.animate"), 1u);
    EXPECT_DOUBLE_EQ(AnimationLog::records().back().duration, 0.3);

    View::animate(0, [] {}, [&](bool) { done.push_back(true); });
    EXPECT_EQ(done.size(), 1u) << "even an instant animation completes on the loop, not inside the call";
    driver->pump();
    EXPECT_EQ(done.size(), 2u);
    // An animation of zero duration is logged as not animated.
    EXPECT_FALSE(AnimationLog::lastAnimated("View.animate"));
}

}  // namespace
}  // namespace kit
