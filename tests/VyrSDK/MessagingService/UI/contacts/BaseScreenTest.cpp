// The messaging base screen: the tap that ends editing while the keyboard is
// up (and only then, and not after the screen is gone), and the sign-in and
// registration form against the messaging server.
#include <gtest/gtest.h>

#include <optional>

#include "VyrSDK/MessagingService/UI/contacts/EMBaseViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Keyboard.h"
#include "tests/VyrSDK/MessagingService/ImScreenTest.h"

namespace imscreens {
namespace {

// A view that counts the touches it hears to the end, and those taken from it.
class BsPad : public kit::View {
public:
    using kit::View::View;
    // The two counts tell where a tap went: `ended` rises when the pad got the whole tap,
    // `cancelled` when a recognizer took it away midway.
    int ended = 0, cancelled = 0;
    // Does nothing and doesn't call the base, so the touch stays with the pad until it ends or is
    // cancelled.
    void touchesBegan(const kit::Touches&) override {}
    void touchesEnded(const kit::Touches&) override { ++ended; }
    void touchesCancelled(const kit::Touches&) override { ++cancelled; }
};

// A screen on the base with the form wired: two fields, a pad of empty view,
// and the two actions on buttons.
class BsScreen : public EMBaseViewController {
public:
    std::shared_ptr<kit::TextField> user, password;
    std::shared_ptr<BsPad> pad;
    std::shared_ptr<kit::Button> login, reg;
    // Counts taps on the two form buttons and on the plain button that a test adds itself.
    int buttonTaps = 0;

    void viewDidLoad() override {
        user = std::make_shared<kit::TextField>(kit::Rect(10, 80, 300, 36));
        user->setPlaceholder("账号");
        password = std::make_shared<kit::TextField>(kit::Rect(10, 124, 300, 36));
        password->setPlaceholder("密码");
        pad = std::make_shared<BsPad>(kit::Rect(10, 220, 300, 80));
        login = Action(kit::Rect(10, 170, 140, 40), "登录", &EMBaseViewController::doLogin);
        reg = Action(kit::Rect(170, 170, 140, 40), "注册", &EMBaseViewController::doRegister);
        for (auto v : std::vector<std::shared_ptr<kit::View>>{user, password, pad, login, reg}) view()->addSubview(v);
        setUsernameTextField(user);
        setPasswordTextField(password);
        // The base's part runs last, when the subviews are in place and both fields have been
        // handed over.
        EMBaseViewController::viewDidLoad();
    }

private:
    using FormAction = void (EMBaseViewController::*)(kit::Control*);
    std::shared_ptr<kit::Button> Action(kit::Rect frame, const char* title, FormAction action) {
        auto button = std::make_shared<kit::Button>(frame);
        button->setTitle(title, kit::ControlState::Normal);
        // The block holds a bare pointer to the screen. A shared one would make a cycle through
        // the button the screen owns, and the test that expects the screen to be gone would fail.
        button->addTarget([this, action](kit::Control& c) {
            ++buttonTaps;
            (this->*action)(&c);
        }, kit::ControlEvent::TouchUpInside);
        return button;
    }
};

class BaseScreenTest : public ImScreenTest {
protected:
    // Each call puts a new screen in place of the window's last root, so counters start at zero
    // and no text is left in the fields.
    std::shared_ptr<BsScreen> Show() {
        auto screen = std::make_shared<BsScreen>();
        window->setRootViewController(screen);
        driver->advance(0.5);
        return screen;
    }
    // Any first responder of the window counts, not just the screen's two fields.
    bool Editing() { return window->firstResponder() != nullptr; }
    // Counts the recognizers on the view itself, not on its subviews. BsScreen adds none, so on
    // its root view the number is what the base has put there.
    size_t TapsOn(const kit::View& v) { return v.gestureRecognizers().size(); }
};

TEST_F(BaseScreenTest, ATapAnywhereEndsEditingOnlyWhileTheKeyboardIsUp) {
    struct Row {
        const char* name;
        std::vector<std::string> taps;  // "field", "pad", "button"
        int padEnded, padCancelled, buttonTaps;
        bool editingAfter;
    };
    // In the third row, the first pad tap is cancelled and takes down both keyboard and
    // recognizer, so the second reaches the pad: one ended, one cancelled. In the last row the
    // button gets its tap although the recognizer is present, and editing goes on.
    const Row rows[] = {
        {"keyboard down: the tap reaches the view", {"pad"}, 1, 0, 0, false},
        {"keyboard up: the tap ends editing and goes no further", {"field", "pad"}, 0, 1, 0, false},
        {"keyboard hidden by the tap: the next tap reaches the view again", {"field", "pad", "pad"}, 1, 1, 0, false},
        {"keyboard up: a button keeps its tap", {"field", "button"}, 0, 0, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto screen = Show();
        // The recognizer comes with the keyboard and not with the loaded view, so a fresh screen
        // must have none.
        EXPECT_EQ(TapsOn(*screen->view()), 0u) << "no tap recognizer before the keyboard shows";
        for (const auto& t : row.taps) {
            if (t == "field") {
                ASSERT_TRUE(driver->tap(*screen->user));
                ASSERT_TRUE(Editing());
                EXPECT_EQ(TapsOn(*screen->view()), 1u) << "the keyboard is up";
            } else if (t == "pad") {
                ASSERT_TRUE(driver->tap(*screen->pad));
            } else {
                // A button of the screen that does nothing to the form: the register button
                // would act, so the tap is counted on a plain one.
                auto plain = std::make_shared<kit::Button>(kit::Rect(10, 320, 300, 40));
                plain->setTitle("按钮", kit::ControlState::Normal);
                plain->addTarget([&](kit::Control&) { ++screen->buttonTaps; }, kit::ControlEvent::TouchUpInside);
                screen->view()->addSubview(plain);
                ASSERT_TRUE(driver->tap(*plain));
            }
            driver->advance(0.3);
        }
        EXPECT_EQ(screen->pad->ended, row.padEnded);
        EXPECT_EQ(screen->pad->cancelled, row.padCancelled);
        EXPECT_EQ(screen->buttonTaps, row.buttonTaps);
        EXPECT_EQ(Editing(), row.editingAfter);
        EXPECT_EQ(TapsOn(*screen->view()), row.editingAfter ? 1u : 0u)
            << "the recognizer is there exactly while the keyboard is";
        // The button row leaves the keyboard up. Ending editing here keeps it from reaching
        // whatever comes after this round.
        window->endEditing(true);
    }
}

TEST_F(BaseScreenTest, TheKeyboardObserversGoWithTheScreen) {
    auto& center = kit::NotificationCenter::defaultCenter();
    // Others in the process may observe the keyboard too, so the counts are taken beforehand and
    // only the difference is checked.
    const size_t shows = center.observerCount(kit::kKeyboardWillShowNotification);
    const size_t hides = center.observerCount(kit::kKeyboardWillHideNotification);
    // A weak pointer shows whether the screen was destroyed without keeping it alive.
    std::weak_ptr<BsScreen> gone;
    {
        // The inner block limits the test's own strong reference. Once the window has another root
        // and the block ends, only a leftover reference from the keyboard handling could hold the
        // screen.
        auto screen = Show();
        gone = screen;
        EXPECT_EQ(center.observerCount(kit::kKeyboardWillShowNotification), shows + 1);
        EXPECT_EQ(center.observerCount(kit::kKeyboardWillHideNotification), hides + 1);
        // Another screen takes the window; this one is let go.
        window->setRootViewController(std::make_shared<kit::ViewController>());
        driver->advance(0.5);
    }
    ASSERT_TRUE(gone.expired()) << "nothing of the keyboard handling keeps the screen alive";
    EXPECT_EQ(center.observerCount(kit::kKeyboardWillShowNotification), shows);
    EXPECT_EQ(center.observerCount(kit::kKeyboardWillHideNotification), hides);

    // The keyboard comes and goes for the next screen; its taps are its own.
    auto next = std::make_shared<BsPad>(kit::Rect(10, 220, 300, 80));
    auto field = std::make_shared<kit::TextField>(kit::Rect(10, 80, 300, 36));
    // This is the plain view controller that took the window above, so a recognizer found on its
    // view could come only from handling left behind by the old screen.
    auto root = window->rootViewController();
    root->view()->addSubview(next);
    root->view()->addSubview(field);
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(Editing());
    EXPECT_EQ(TapsOn(*root->view()), 0u);
    ASSERT_TRUE(driver->tap(*next));
    EXPECT_EQ(next->ended, 1);
    EXPECT_TRUE(Editing()) << "a plain screen does not end editing on a tap";
}

// ---- the form

struct FormRow {
    const char* name;
    // Chooses the button to tap: registration if true, sign-in if false.
    bool registering;
    std::string user;  // "{new}" / "{existing}": an account of the test
    std::string password;
    // No value means the nick-name alert must not come, true confirms it and false cancels it.
    std::optional<bool> nickAlertOk;  // the nick-name alert's answer, when it comes
    // When empty, the alert's field keeps the user name it was filled with. It is also the nick
    // name expected on the client after a successful sign-in.
    std::string nick;                 // typed into the nick-name alert instead of the user name
    std::string alertTitle, alertMessage, alertButton;  // the alert at the end (empty: none)
    bool signedIn;
};

class BaseScreenFormTest : public BaseScreenTest {
protected:
    // "{existing}" creates the account on the server with the password "pw", while "{new}" only
    // makes up a name, so that the registration is what creates it. Anything else, such as "张三",
    // is used as it stands.
    std::string ResolveUser(const std::string& user) {
        if (user == "{existing}") return account("bs");
        if (user == "{new}") return "bsnew" + suffix;
        return user;
    }
};

TEST_F(BaseScreenFormTest, SignInAndRegistration) {
    // The rows cover three outcomes: refused by the form itself, answered with an error by the
    // server, and accepted. "张三" is stopped by the form, while "张a" plus the suffix goes through
    // to the server and fails there as a wrong name or password.
    const FormRow rows[] = {
        {"empty password: asked for both, nothing contacted", false, "{existing}", "", std::nullopt, "", "提示",
         "请输入账号和密码", "确定", false},
        {"user name of ideographs only is refused", false, "张三", "pw", std::nullopt, "", "用户名不支持中文", "",
         "确定", false},
        {"cancelling the nick name still signs in", false, "{existing}", "pw", false, "", "", "", "", true},
        {"the nick name given is kept", false, "{existing}", "pw", true, "小明", "", "", "", true},
        {"wrong password", false, "{existing}", "nope", true, "", "", "用户名或密码错误", "OK", false},
        {"ideographs mixed with letters pass the check (no such account)", false, "张a" + suffix, "pw", false, "",
         "", "用户名或密码错误", "OK", false},
        {"registration of a new user", true, "{new}", "pw", std::nullopt, "", "", "注册成功,请登录", "OK", false},
        {"registration of a taken name", true, "{existing}", "pw", std::nullopt, "", "", "您注册的用户已存在!", "OK",
         false},
        {"registration with an empty user name", true, "", "pw", std::nullopt, "", "提示", "请输入账号和密码", "确定",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto screen = Show();
        std::vector<bool> announced;
        // The block writes to this round's `announced`, so the observer has to be removed before
        // the round ends.
        auto observer = kit::NotificationCenter::defaultCenter().addObserver(
            "loginStateChange", [&](const kit::Notification& n) { announced.push_back(n.object.asBool()); });
        const std::string user = ResolveUser(row.user);
        if (!user.empty()) {
            // The user name has to be typed before the password: starting to type it clears the
            // password field, so the other order would submit an empty password.
            ASSERT_TRUE(driver->type(*screen->user, user));
        }
        if (!row.password.empty()) {
            ASSERT_TRUE(driver->type(*screen->password, row.password));
        }
        ASSERT_TRUE(driver->tap(row.registering ? *screen->reg : *screen->login));
        driver->advance(0.5);
        // Only a form with an empty field keeps editing: the others end it (the nick-name alert's
        // field may take the keyboard then).
        if (!row.nickAlertOk) {
            EXPECT_EQ(Editing(), row.alertMessage == "请输入账号和密码");
        }

        if (row.nickAlertOk) {
            auto alerts = driver->alerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->message(), "填写推送消息时使用的昵称");
            EXPECT_EQ(alerts[0]->textFieldAtIndex(0)->text(), user) << "pre-filled with the user name";
            if (!row.nick.empty()) {
                // The field comes filled with the user name, which has to go before the nick name
                // is typed.
                ASSERT_TRUE(driver->clear(*alerts[0]->textFieldAtIndex(0)));
                ASSERT_TRUE(driver->type(*alerts[0], 0, row.nick));
            }
            ASSERT_TRUE(driver->tap(*alerts[0], *row.nickAlertOk ? alerts[0]->firstOtherButtonIndex()
                                                                 : alerts[0]->cancelButtonIndex()));
            driver->advance(0.5);
        }
        // Tells whether the row gets as far as the library. Sign-ins do when the nick-name alert
        // was answered, either way. Registrations do when the expected alert has no title: the
        // taken name waits for the server, while the empty user name, with its "提示" title, is
        // refused at once.
        const bool waits = row.nickAlertOk.has_value() || (row.registering && row.alertTitle.empty());
        if (waits) {
            auto hud = UIViewControllerHUD::HUD(*screen);
            ASSERT_TRUE(hud) << "a progress overlay while the library works";
            // A successful sign-in ends with the notification, and a failure or a registration
            // with an alert, so either one ends the wait.
            ASSERT_TRUE(waitUntil([&] { return !announced.empty() || !driver->alerts().empty(); }));
            driver->advance(0.5);
        } else {
            EXPECT_FALSE(UIViewControllerHUD::HUD(*screen)) << "nothing was asked of the library";
        }
        auto alerts = driver->alerts();
        if (row.alertMessage.empty() && row.alertTitle.empty()) {
            // The message reads alerts[0], but gtest evaluates it only when the check has failed,
            // and then there is at least one alert.
            EXPECT_TRUE(alerts.empty()) << alerts[0]->title() << " / " << alerts[0]->message();
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), row.alertTitle);
            EXPECT_EQ(alerts[0]->message(), row.alertMessage);
            ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), row.alertButton);
            ASSERT_TRUE(driver->tap(*alerts[0], 0));
            driver->advance(0.5);
        }
        EXPECT_EQ(client->isSignedIn(), row.signedIn);
        // Only a successful sign-in announces a change, once and with true. Failed sign-ins and
        // registrations post nothing.
        EXPECT_EQ(announced, row.signedIn ? std::vector<bool>{true} : std::vector<bool>{});
        if (row.signedIn) {
            EXPECT_EQ(client->currentUsername(), user);
            EXPECT_EQ(client->pushOptions().nickName, row.nick) << "a nick name only when one was given";
            bool done = false;
            client->signOut([&](auto, auto) { done = true; });
            ASSERT_TRUE(waitUntil([&] { return done; }));
            // The client is shared by the whole process, so the nick name is emptied again and
            // can't turn up in a later sign-in.
            client->setNickName("");
        }
        if (row.registering && row.alertMessage == "注册成功,请登录") {
            // The success alert alone doesn't prove that the account exists, so it is used to sign
            // in with the fixture's own helper.
            EXPECT_TRUE(signInShared(user)) << "the registered account signs in";
        }
        kit::NotificationCenter::defaultCenter().removeObserver(observer);
        // The sign-in just above leaves the shared client signed in. The next row expects to start
        // signed out and would otherwise fail its isSignedIn check.
        if (client->isSignedIn()) {
            bool done = false;
            client->signOut([&](auto, auto) { done = true; });
            ASSERT_TRUE(waitUntil([&] { return done; }));
        }
    }
}

// The password is typed first on purpose, the reverse of the order in the form test, so that there
// is something to clear when the first letter of the user name arrives. The user name itself must
// come through whole.
TEST_F(BaseScreenFormTest, StartingToTypeTheUserNameClearsThePassword) {
    auto screen = Show();
    ASSERT_TRUE(driver->type(*screen->password, "secret"));
    ASSERT_TRUE(driver->type(*screen->user, "bob"));
    EXPECT_EQ(screen->password->text(), "");
    EXPECT_EQ(screen->user->text(), "bob");
}

}  // namespace
}  // namespace imscreens
