// The sign-in road end to end: the log-in form and the automatic log-in
// screen against the look-up and platform simulators and the messaging
// server, on a headless window with the main loop on a virtual clock (the
// servers answer in real time; the one-second retries wait for the test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListViewController.h"
#include "app/base/AppDelegate.h"
#include "app/signin/AutoLoginViewController.h"
#include "app/base/BaseNavigationController.h"
#include "app/signin/LoginViewController.h"
#include "app/core/Preference.h"
#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/MonitorIndexController.h"
#include "platform/im/Client.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/ui/Renderer.h"
#include "sim/messaging/MessagingServer.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/support/platform/SimTestData.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/im/ImWorld.h"
#include "tests/support/platform/PlatformWorld.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace fs = std::filesystem;
using Kind = sim::PlatformAction::Kind;

namespace {

// Each test runs the sign-in against real client code and simulated servers. SetUp() builds the
// sandbox: a fresh home, the simulators, and an AppDelegate whose window shows the monitor screen.
// A test then presents a form or a splash, drives it through the UI driver, and reads the result
// from the overlay, the preferences, the keychain and the notifications gathered in seenAtPost.
// Servers answer in real time, so replies are awaited with waitUntil(), while anything timed by
// the app moves only when the test advances the main loop's clock.
class SignInRoadTest : public kit::UiTest {
protected:
    // The order matters: the home comes before anything that reads preferences or the keychain,
    // and the simulators start before the monitor screen is built, since that screen presents its
    // own log-in form as soon as it is up.
    void SetUp() override {
        kit::UiTest::SetUp();
        apptest::useFreshHome(home);
        // The process-wide client, configured before its first use.
        vyrtest::ImWorld::sharedClient();
        // The messaging server and client are shared by the whole process, so accounts outlive a
        // test. A random number below 1000000 makes it unlikely that two tests meet under one
        // name, e.g. im_alice_4711.
        suffix = std::to_string(std::random_device{}() % 1000000);
        imUser = "im_alice_" + suffix;

        auto data = SdkTestData();
        data.users[0].imUser = imUser;
        // The account behind the trial button. It maps to the same messaging user as users[0], so
        // one CreateMessagingAccount() serves both.
        data.users.push_back({"351", "EFE937780E95574250DABE07151BDC23", 1003, imUser, "impw", {}});
        sims.start(data);

        delegate = std::make_shared<AppDelegate>();
        delegate->setWindow(window);
        kit::Application::shared().setDelegate(delegate);
        monitor = std::make_shared<MonitorIndexController>();
        delegate->setMonitorController(monitor);
        window->setRootViewController(std::make_shared<BaseNavigationController>(monitor));
        Settle();
        // The tab presents its own log-in form; each test presents what it needs.
        monitor->dismissViewController(false);
        Settle();
        // Forgets the form the monitor screen registered, so a login controller found later was
        // put there by the test or by the road under test.
        delegate->setLoginController(nullptr);
        // Records the state inside the observer, because the order of announcing, storing and
        // dismissing can no longer be told once the sign-in has finished.
        stateChanges = kit::NotificationCenter::defaultCenter().addObserver(
            "loginStateChange", [this](const kit::Notification& n) {
                // What was stored and shown when the log-in was announced.
                seenAtPost.push_back({n.object.asBool(), Preference::defaultPreference()->recentOrCurrentUser(),
                                      window->rootViewController()->presentedViewController() != nullptr});
            });
    }
    // Takes things down in reverse: the messaging client signs out while its surroundings still
    // exist, then the simulators stop, then the window lets go of its controllers before the
    // application is reset.
    void TearDown() override {
        // Goes first because the block captures this fixture and would otherwise still record a
        // state change caused by the sign-out below.
        kit::NotificationCenter::defaultCenter().removeObserver(stateChanges);
        // With nobody signed in this is true from the start, so the wait below has nothing to wait
        // for. Otherwise the sign-out's completion sets it.
        bool out = !im::Client::shared()->isSignedIn();
        if (!out) im::Client::shared()->signOut([&](auto, auto) { out = true; });
        kit::RunLoop::main().runUntil([&] { return out; }, 60);
        sims.stop();
        window->setRootViewController(nullptr);
        delegate.reset();
        kit::Application::shared().reset();
        Preference::defaultPreference()->loadPreferences();
        kit::UserDefaults::resetStandardUserDefaults();
        kit::AppHome::setPath("");
        kit::UiTest::TearDown();
    }
    // Moves the virtual clock by one second, enough for transitions to finish. That is also the
    // delay between messaging attempts, so calling this while a retry is pending sets the retry
    // off.
    void Settle() { kit::RunLoop::main().advance(1.0); }
    // Uses the value imUser has at the time of the call. A test that leaves this out, or changes
    // imUser afterwards, gets a messaging sign-in that fails for want of an account.
    void CreateMessagingAccount() { vyrtest::ImWorld::server().createAccount(imUser, "impw"); }

    // Wires the form by hand: the monitor screen as its delegate, and the application delegate
    // holding it as the current login controller. The form gets a raw pointer to the monitor,
    // which the fixture keeps alive.
    std::shared_ptr<LoginViewController> PresentForm(const std::string& user = "", const std::string& pw = "") {
        auto form = std::make_shared<LoginViewController>();
        form->setUsername(user);
        form->setPassword(pw);
        form->setDelegate(monitor.get());
        delegate->setLoginController(form);
        monitor->presentViewController(form, false);
        Settle();
        return form;
    }
    // Returns false as soon as a step cannot be carried out, so callers wrap it in ASSERT_TRUE. It
    // returns once the button is tapped, not when the sign-in ends; Outcome() waits for that.
    bool TapLogin(LoginViewController& form, const std::string& user, const std::string& pw, int tag = 200) {
        // As a person: each field tapped, emptied and typed into.
        for (auto [field, text] : {std::pair{form.accountText(), user}, std::pair{form.PSDText(), pw}}) {
            // Text left from an earlier attempt has to go first. After a try with "secret", a case
            // with an empty password would otherwise still send "secret".
            if (!field->text().empty() && !driver->clear(*field)) return false;
            if (!driver->type(*field, text)) return false;
        }
        auto button = driver->findByTag(tag);
        // The keyboard may cover it: the form under it is dragged until it shows.
        return button && driver->scrollIntoView(*button) && driver->tap(*button);
    }
    // The form is gone, or its overlay shows a final text.
    std::string Outcome(LoginViewController& form) {
        // Progress and result share one overlay, so its presence alone says nothing. Only the Text
        // mode marks a final message; the progress overlay does not end the wait.
        bool ended = waitUntil([&] {
            auto hud = UIViewControllerHUD::HUD(form);
            return form.isBeingDismissed() || !monitor->presentedViewController() ||
                   (hud && hud->mode() == kit::ProgressOverlayMode::Text);
        });
        // A text no overlay shows, so a timeout fails the caller's comparison with a readable
        // value.
        if (!ended) return "<no outcome>";
        // The wait may end in the middle of the dismissal, when the form still counts as
        // presented. Letting the transition finish makes the next check see the final state.
        if (form.isBeingDismissed()) Settle();
        if (!monitor->presentedViewController()) return "dismissed";
        return UIViewControllerHUD::HUD(form)->labelText();
    }
    // Each failed messaging attempt schedules the next one a second later on the
    // virtual clock; the test lets `retries` of them run.
    void LetRetriesRun(int retries, const std::function<int()>& counter) {
        // The counter holds the retries left and drops after a failed attempt. With retries = 4,
        // expected runs 4, 3, 2, 1: the first failure leaves 4, a second passes, the second
        // attempt leaves 3, and so on. On return the fifth attempt has been set off, and its
        // failure will bring the counter to 0. Waiting for the exact value before advancing keeps
        // the clock from running ahead of the server's answer.
        for (int expected = 4; expected >= 5 - retries; --expected) {
            ASSERT_TRUE(waitUntil([&] { return counter() == expected; })) << "retries left " << expected;
            kit::RunLoop::main().advance(1.0);
        }
    }
    // Whether an overlay or hint on screen shows the text.
    bool Shows(const std::string& text) {
        auto overlays = driver->overlays();
        return std::any_of(overlays.begin(), overlays.end(), [&](const auto& o) { return o->labelText() == text; });
    }
    // One entry for each loginStateChange notification, so the length of seenAtPost also tells how
    // often the sign-in was announced.
    struct Seen {
        bool state;
        std::string storedUser;
        bool formStillUp;
    };

    // Declared first and so destroyed last: the folder outlives the simulators and controllers
    // declared below it.
    apptest::TempFolder home;
    std::string suffix, imUser;
    vyrtest::PlatformWorld sims;
    // A reference to the owning pointer, not to the server, so it follows whatever server sims
    // holds after start(). It must stay below sims, which has to be constructed before it.
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    sim::LookupServer& lookup = sims.lookup;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<MonitorIndexController> monitor;
    kit::NotificationCenter::ObserverId stateChanges{};
    std::vector<Seen> seenAtPost;
};

TEST_F(SignInRoadTest, FormSignsInStoresTheUserAndDismisses) {
    CreateMessagingAccount();
    auto form = PresentForm();
    ASSERT_TRUE(TapLogin(*form, "alice", "secret"));
    // Read straight after the tap, with no waiting in between: the progress overlay must be up
    // before any server has answered.
    EXPECT_EQ(UIViewControllerHUD::HUD(*form)->labelText(), "登录中...");
    EXPECT_EQ(Outcome(*form), "dismissed");

    auto pref = Preference::defaultPreference();
    EXPECT_EQ(pref->recentOrCurrentUser(), "alice");
    EXPECT_EQ(pref->recentOrCurrentUserForMessaging(), imUser);
    EXPECT_TRUE(pref->rememberSecret());
    EXPECT_TRUE(pref->autoLogin());
    EXPECT_EQ(kit::Keychain::passwordFor(kit::kBundleIdentifier, "alice"), "secret");
    EXPECT_FALSE(Shows(LoginViewController::kPasswordNotRemembered));
    EXPECT_EQ(form->emUsername(), imUser);
    EXPECT_EQ(im::Client::shared()->currentUsername(), imUser);
    // Announced before anything was stored and while the form was still up; the
    // delegate heard before the dismissal.
    ASSERT_EQ(seenAtPost.size(), 1u);
    EXPECT_TRUE(seenAtPost[0].state);
    EXPECT_EQ(seenAtPost[0].storedUser, "");
    EXPECT_TRUE(seenAtPost[0].formStillUp);
    // A filled device tree shows that the sign-in also reached the monitor screen, beyond closing
    // the form.
    EXPECT_FALSE(monitor->nodesArray().empty());
    // The application delegate keeps the form after it went.
    EXPECT_EQ(delegate->loginController(), form);
}

// The keychain cannot keep the password: the sign-in completes, but the next
// start must not sign in by itself (not with an older password either), and
// the person is told.
TEST_F(SignInRoadTest, APasswordTheKeychainCannotKeepLeavesAutomaticLogInOff) {
    CreateMessagingAccount();
    const fs::path folder = fs::path(home.path()) / "Library" / "Keychains";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool permissionBits;  // the case holds only where permission bits bind (not for root)
    };
    // Two ways for the write to fail: the folder cannot be created, or it exists but takes no
    // changes. The second keeps an older password in place, which a later automatic log-in could
    // pick up if the flags stayed on.
    const Case cases[] = {
        {"a file where the keychain folder belongs",
         [&] {
             fs::create_directories(folder.parent_path());
             std::ofstream(folder) << "not a folder";
         },
         false},
        {"a read-only keychain folder holding an older password",
         [&] {
             // Has to be stored while the folder is still writable. The next line then takes the
             // write permission away but leaves read and search, so the older entry stays
             // readable.
             ASSERT_TRUE(kit::Keychain::setPassword("older", kit::kBundleIdentifier, "alice"));
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
         },
         true},
    };
    auto pref = Preference::defaultPreference();
    for (const auto& c : cases) {
        // Root is not held back by permission bits, so the write would succeed and the case would
        // prove nothing.
        if (c.permissionBits && ::geteuid() == 0) continue;
        SCOPED_TRACE(c.name);
        // As an earlier sign-in left them.
        pref->setAutoLogin(true);
        pref->setRememberSecret(true);
        c.arrange();
        auto form = PresentForm();
        ASSERT_TRUE(TapLogin(*form, "alice", "secret"));
        EXPECT_EQ(Outcome(*form), "dismissed");
        EXPECT_TRUE(Shows(LoginViewController::kPasswordNotRemembered));
        EXPECT_FALSE(pref->autoLogin());
        EXPECT_FALSE(pref->rememberSecret());
        EXPECT_EQ(pref->recentOrCurrentUser(), "alice");
        EXPECT_FALSE(monitor->nodesArray().empty()) << "signed in all the same";
        kit::RunLoop::main().advance(3.0);
        EXPECT_FALSE(Shows(LoginViewController::kPasswordNotRemembered)) << "the hint hides itself";

        // The client is shared by both cases, so it signs out here to let the next one begin from
        // the same state.
        bool out = false;
        im::Client::shared()->signOut([&](auto, auto) { out = true; });
        ASSERT_TRUE(waitUntil([&] { return out; }));
        std::error_code ec;
        // Entries cannot be deleted from a folder without write permission, so it is given back
        // before the removal. In the first case the path is a plain file, which remove_all()
        // deletes as well; it must go, or the second case could not create its folder. The error
        // code overloads keep a failed clean-up from throwing.
        fs::permissions(folder, fs::perms::owner_all, ec);
        fs::remove_all(folder, ec);
    }
}

TEST_F(SignInRoadTest, OnScreenKeysTypeTheUserName) {
    auto form = PresentForm();
    ASSERT_TRUE(driver->tap(*form->accountText()));
    ASSERT_TRUE(form->accountText()->isFirstResponder());
    // The keyboard is the focused field's input view, so it can be fetched only after the tap has
    // made the field first responder.
    auto keyboard = window->currentInputView();
    ASSERT_TRUE(keyboard) << "the keyboard comes up";
    // Tapped as a person taps them, where they show on the keyboard.
    auto tapKey = [&](const std::string& name) {
        for (auto& key : keyboard->subviews())
            if (key->accessibilityLabel() == name) return driver->tap(*key);
        // Reached when no key carries that label, which makes the assertion below name the missing
        // key.
        return false;
    };
    for (const char* key : {"d", "e", "m", "o"}) ASSERT_TRUE(tapKey(key)) << key;
    EXPECT_EQ(form->accountText()->text(), "demo");
    EXPECT_TRUE(form->PSDText()->text().empty()) << "only the focused field takes the keys";
}

TEST_F(SignInRoadTest, FieldChecksAndTheTrialAccount) {
    CreateMessagingAccount();
    auto form = PresentForm();
    struct Case {
        const char* user;
        const char* pw;
        const char* hint;
    };
    // With both fields empty the user name is asked for first; the password is asked for only once
    // there is a name.
    const Case cases[] = {{"", "", "请输入用户名"}, {"", "secret", "请输入用户名"}, {"alice", "", "请输入密码"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.pw);
        ASSERT_TRUE(TapLogin(*form, c.user, c.pw));
        auto hints = driver->overlays();
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ(hints[0]->labelText(), c.hint);
        // The check happens before any traffic: an incomplete form must not reach the platform.
        EXPECT_TRUE(platform->requests().empty());
        // The hint has to be gone before the next case, which expects exactly one overlay on
        // screen.
        kit::RunLoop::main().advance(3.0);
        EXPECT_TRUE(driver->overlays().empty());
    }
    // Spaces are a user name like any other and go out as typed.
    ASSERT_TRUE(TapLogin(*form, "  ", "x"));
    EXPECT_EQ(Outcome(*form), "登录失败，请稍后重试");
    // The simulator logs requests on its own time, so the test waits for an entry before calling
    // back(), which must not be used on an empty list.
    ASSERT_TRUE(platform->waitFor([](const auto& r) { return !r.empty(); }, 60000));
    EXPECT_EQ(platform->requests(2).back().json["params"]["userName"], "  ");
    kit::RunLoop::main().advance(3.0);

    // The trial account, whatever the fields hold; the fields stay as they are.
    ASSERT_TRUE(TapLogin(*form, "someone", "typed", LoginViewController::kTrialTag));
    EXPECT_EQ(Outcome(*form), "dismissed");
    // The latest request carries the trial account's name although "someone" was typed, so the
    // button does not read the fields.
    EXPECT_EQ(platform->requests(2).back().json["params"]["userName"], "351");
    EXPECT_EQ(form->accountText()->text(), "someone");
    EXPECT_EQ(form->PSDText()->text(), "typed");
    EXPECT_EQ(Preference::defaultPreference()->recentOrCurrentUser(), "351");
}

TEST_F(SignInRoadTest, PlatformFailuresShowTheirTextAndStoreNothing) {
    CreateMessagingAccount();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* password;
        const char* text;
    };
    // Each case breaks the road at a different point. Only the missing reply has a text of its
    // own, about a timeout; the others share the general one. The numbers in the names serve the
    // trace and are not checked.
    const Case cases[] = {
        {"refused (-5)", [] {}, "wrong", "登录失败，请稍后重试"},
        {"look-up failed (-2)", [&] { lookup.setRefuse(true); }, "secret", "登录失败，请稍后重试"},
        {"no network (-1)", [] { kit::Reachability::setOverride(false); }, "secret", "登录失败，请稍后重试"},
        // Each refusal meets every request of its kind, a retry after a slow read included.
        {"node list refused (-9)", [&] { platform->scriptMatching(3, "", sim::PlatformAction::reply({{"status", 0}})); },
         "secret", "登录失败，请稍后重试"},
        {"no reply (-4)",
         [&] { platform->scriptMatching(2, "", sim::PlatformAction::of(Kind::NoReply)); },
         "secret",
         "登录超时，请稍后重试"},
        {"messaging account refused",
         [&] { platform->scriptMatching(400, "", sim::PlatformAction::reply({{"status", 0}})); }, "secret",
         "登录失败，请稍后重试"},
    };
    // One form serves all the cases, which also shows that a failed attempt leaves it usable for
    // the next.
    auto form = PresentForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        ASSERT_TRUE(TapLogin(*form, "alice", c.password));
        EXPECT_EQ(Outcome(*form), c.text);
        // The error hides itself; the form stays for another try.
        kit::RunLoop::main().advance(3.0);
        EXPECT_FALSE(UIViewControllerHUD::HUD(*form)->isShowing());
        EXPECT_EQ(monitor->presentedViewController(), form);
        // Every arrangement is undone after every case, whichever one was made, so no failure
        // leaks into the next. Closing the client makes the next case start from a closed
        // connection.
        lookup.setRefuse(false);
        kit::Reachability::setOverride(true);
        platform->clearScripts();
        PlatformClient::Instance().Close();
    }
    // Checked once after all the cases: had any of them stored a name or password or announced a
    // log-in, it would show here.
    EXPECT_EQ(Preference::defaultPreference()->recentOrCurrentUser(), "");
    EXPECT_FALSE(Preference::defaultPreference()->autoLogin());
    EXPECT_FALSE(kit::Keychain::passwordFor(kit::kBundleIdentifier, "alice"));
    EXPECT_TRUE(seenAtPost.empty());
}

// Five retries after the first try make six attempts. The first round succeeds on the last one,
// the second fails on all six.
TEST_F(SignInRoadTest, MessagingSignInRetriesFiveTimes) {
    for (bool succeedsLast : {true, false}) {
        SCOPED_TRACE(succeedsLast ? "sixth attempt succeeds" : "six failures");
        auto form = PresentForm();
        ASSERT_TRUE(TapLogin(*form, "alice", "secret"));
        LetRetriesRun(4, &LoginViewController::retryCount);
        // The counter reaches 0 when the fifth attempt has failed. The account is created only
        // then, with the clock standing still, so the first five attempts cannot find it and the
        // sixth must.
        ASSERT_TRUE(waitUntil([] { return LoginViewController::retryCount() == 0; }));
        if (succeedsLast) CreateMessagingAccount();
        kit::RunLoop::main().advance(1.0);  // the sixth and last attempt
        EXPECT_EQ(Outcome(*form), succeedsLast ? "dismissed" : "登录失败，请稍后重试");
        if (!succeedsLast) {
            EXPECT_EQ(Preference::defaultPreference()->recentOrCurrentUser(), "alice");  // from the first round
            // Still the one announcement from the first round; six failures add none.
            EXPECT_EQ(seenAtPost.size(), 1u);
        }
        if (succeedsLast) {
            EXPECT_EQ(seenAtPost.size(), 1u);
            // Sign out and take a new messaging account that does not exist yet.
            bool out = false;
            im::Client::shared()->signOut([&](auto, auto) { out = true; });
            ASSERT_TRUE(waitUntil([&] { return out; }));
            // Both sides need the new name: the fixture's copy, and the platform's data, which
            // tells the client whom to sign in as. No account is created for it, so the second
            // round fails throughout.
            imUser += "_b";
            platform->editData([&](sim::SimDataSet& d) { d.users[0].imUser = imUser; });
        }
    }
}

// The messages cannot be kept on this computer (a file where the user's
// messaging folder should be): the log-in goes on at once, with no retry, the
// device tree comes, and the chat says it is unavailable.
TEST_F(SignInRoadTest, AnUnwritableMessagingStoreLeavesTheCamerasSignedIn) {
    CreateMessagingAccount();
    // This lies in the home shared by the whole process, not in the test's own folder. The random
    // suffix in imUser keeps the path from belonging to another test's user.
    const fs::path userFolder = vyrtest::ImWorld::sharedHome() / "users" / imUser;
    fs::create_directories(userFolder.parent_path());
    std::ofstream(userFolder) << "not a folder";
    auto form = PresentForm();
    ASSERT_TRUE(TapLogin(*form, "alice", "secret"));
    // Outcome() advances the clock only once the form is already leaving, so a sign-in that waited
    // for a one-second retry would not get here.
    EXPECT_EQ(Outcome(*form), "dismissed");
    // The counter still at its full value means that no attempt was counted as failed and tried
    // again.
    EXPECT_EQ(LoginViewController::retryCount(), MessagingSignIn::kRetries) << "no retry";
    EXPECT_FALSE(im::Client::shared()->isSignedIn());
    EXPECT_FALSE(monitor->nodesArray().empty());
    EXPECT_EQ(Preference::defaultPreference()->recentOrCurrentUser(), "alice");
    EXPECT_TRUE(seenAtPost.empty()) << "the messaging side never signed in";

    auto chat = std::make_shared<ChatListViewController>();
    monitor->navigationController()->pushViewController(chat, false);
    Settle();
    EXPECT_NE(driver->findByText(ChatListViewController::kChatUnavailable), nullptr);
    // The shared home outlives this test, so the blocking file is removed by hand.
    fs::remove(userFolder);
}

TEST_F(SignInRoadTest, AutomaticLogInChangesOnlyTheMessagingUser) {
    CreateMessagingAccount();
    auto pref = Preference::defaultPreference();
    pref->setRecentOrCurrentUser("alice");
    pref->setAutoLogin(true);
    // Off on purpose: a sign-in through the form turns it on, so finding it still off at the end
    // shows that the automatic road leaves it alone.
    pref->setRememberSecret(false);
    kit::Keychain::setPassword("secret", kit::kBundleIdentifier, "alice");

    auto splash = std::make_shared<AutoLoginViewController>();
    splash->setUsername("alice");
    splash->setDelegate(monitor.get());
    monitor->presentViewController(splash, false);
    Settle();
    EXPECT_TRUE(kit::Application::shared().isStatusBarHidden());
    EXPECT_TRUE(splash->loadingView()->isAnimating());
    EXPECT_EQ(splash->welcomeImgView()->image()->name(), "background568h");
    // Only the start of the dismissal is awaited, in real time; the Settle() after it lets the
    // transition finish on the virtual clock.
    ASSERT_TRUE(waitUntil([&] { return splash->isBeingDismissed(); }));
    Settle();
    EXPECT_FALSE(monitor->presentedViewController());
    EXPECT_EQ(pref->recentOrCurrentUserForMessaging(), imUser);
    EXPECT_EQ(pref->recentOrCurrentUser(), "alice");
    EXPECT_FALSE(pref->rememberSecret());
    // The test never hands the splash a password, so this value was read from the keychain.
    EXPECT_EQ(splash->password(), "secret");
    EXPECT_FALSE(splash->loadingView()->isAnimating());
    EXPECT_FALSE(monitor->nodesArray().empty());
    ASSERT_EQ(seenAtPost.size(), 1u);
    // A successful automatic log-in never brings up a form, so none is registered with the
    // application delegate.
    EXPECT_FALSE(delegate->loginController());
}

TEST_F(SignInRoadTest, AutomaticLogInFailuresGiveWayToTheFilledForm) {
    CreateMessagingAccount();
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::function<void()> arrange;
    };
    // An empty optional stands for a user with no keychain entry; such a case signs in as "nobody"
    // instead of "alice".
    const Case cases[] = {
        {"wrong stored password", std::string("old-password"), [] {}},
        {"no stored password", std::nullopt, [] {}},
        {"messaging account refused", std::string("secret"),
         [&] { platform->scriptMatching(400, "", sim::PlatformAction::reply({{"status", 0}})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries for other names are present in each case, so the "nobody" case tests a missing
        // name and not an empty keychain.
        kit::Keychain::setPassword(c.stored.value_or(""), kit::kBundleIdentifier, "bob-" + suffix);
        if (c.stored) kit::Keychain::setPassword(*c.stored, kit::kBundleIdentifier, "alice");
        c.arrange();
        auto splash = std::make_shared<AutoLoginViewController>();
        splash->setUsername(c.stored ? "alice" : "nobody");
        splash->setDelegate(monitor.get());
        monitor->presentViewController(splash, false);
        Settle();
        // The splash is itself a presented controller, so the wait asks for the type: it ends when
        // a log-in form has taken its place.
        ASSERT_TRUE(waitUntil([&] {
            return std::dynamic_pointer_cast<LoginViewController>(monitor->presentedViewController()) != nullptr;
        }));
        auto form = delegate->loginController();
        ASSERT_TRUE(form);
        EXPECT_EQ(monitor->presentedViewController(), form);
        EXPECT_EQ(form->delegate(), monitor.get());
        EXPECT_EQ(form->accountText()->text(), c.stored ? "alice" : "nobody");
        // The form is filled with the stored password even when the platform has just refused it,
        // and stays empty where none was stored.
        EXPECT_EQ(form->PSDText()->text(), c.stored.value_or(""));
        EXPECT_EQ(Preference::defaultPreference()->recentOrCurrentUserForMessaging(), "");
        // The form must go before the next case can present its splash from the same monitor
        // screen.
        monitor->dismissViewController(false);
        Settle();
        platform->clearScripts();
        PlatformClient::Instance().Close();
    }
    EXPECT_TRUE(seenAtPost.empty());
}

TEST_F(SignInRoadTest, ScreenshotsOfTheFormAndTheSplash) {
    auto form = PresentForm("alice", "secret");
    std::string dir = home.path();
    ASSERT_TRUE(kit::Renderer::render(*window)->writePNG(dir + "/login.png"));
    // Reading the file back shows that the written PNG can be decoded, not merely that writing
    // reported success.
    auto image = kit::Image::fromFile(dir + "/login.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 320);
    // Without the variable the test ends here. With it, the pictures go to a folder that outlasts
    // the temporary home, so a person can look at them.
    if (const char* out = std::getenv("VYR_SCREENSHOT_DIR")) {
        kit::Renderer::render(*window)->writePNG(std::string(out) + "/login-form.png");
        monitor->dismissViewController(false);
        Settle();
        auto splash = std::make_shared<AutoLoginViewController>();
        splash->setUsername("nobody-" + suffix);
        // Stored before the splash is presented, so that it finds a password to try. The picture
        // is taken after one Settle(), without waiting for the outcome of the log-in.
        kit::Keychain::setPassword("x", kit::kBundleIdentifier, "nobody-" + suffix);
        monitor->presentViewController(splash, false);
        Settle();
        kit::Renderer::render(*window)->writePNG(std::string(out) + "/auto-login.png");
    }
}

}  // namespace
