/*
 * Signs the user in without the form. viewDidLoad fetches the stored password and starts the
 * platform log-in; its success code leads to registering a messaging account, then to the
 * messaging sign-in, which may be retried. Success is announced and the screen dismissed, while
 * failure at any stage ends at the log-in form. The asynchronous answers hold the screen weakly,
 * so one that arrives after it has gone does nothing. username_ must be set before the view loads.
 */
#include "app/AutoLoginViewController.h"

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/AppDelegate.h"
#include "app/BaseUtil.h"
#include "app/LoginViewController.h"
#include "app/MessagingSignIn.h"
#include "app/PlatformLogin.h"
#include "app/Preference.h"
#include "monitor/MonitorIndexController.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Keychain.h"

namespace {

int gRetries = 0;  // shared by every automatic log-in screen, not the form's

// The lock is taken when the function runs, not when it is made, and keeps the screen alive while
// f works on it.
template <class F>
std::function<void()> withSelf(const std::weak_ptr<kit::Responder>& weak, F f) {
    return [weak, f] {
        if (auto self = std::static_pointer_cast<AutoLoginViewController>(weak.lock())) f(*self);
    };
}

}  // namespace

AutoLoginViewController::AutoLoginViewController() = default;

AutoLoginViewController::~AutoLoginViewController() = default;

int AutoLoginViewController::retryCount() { return gRetries; }

void AutoLoginViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    kit::Application::shared().setStatusBarHidden(true);
    auto root = view();
    welcomeImgView_ = std::make_shared<kit::ImageView>(root->bounds());
    welcomeImgView_->setImage(kit::Image::named(BaseUtil::isDeviceiPhone4() ? "background" : "background568h"));
    root->addSubview(welcomeImgView_);
    loadingView_ = std::make_shared<kit::CircularSpinner>(kit::Rect(0, 0, 30, 30));
    kit::Rect b = root->bounds();
    loadingView_->setCenter(kit::Point{b.size.width / 2, b.size.height / 2 + 60});
    loadingView_->setLineColor(kit::Color::white());
    loadingView_->setLineWidth(1.5);
    root->addSubview(loadingView_);
    loadingView_->startAnimating();

    std::weak_ptr<kit::Responder> weak = weak_from_this();
    // The screen owns this record, and PlatformLogin::start gets it only as a plain pointer, so it
    // must not be replaced while a log-in can still report.
    callback_ = std::make_unique<CVyrCallBackManager>(this, CVyrCallBackManager::CodeSelector([weak](int code) {
        if (auto self = std::static_pointer_cast<AutoLoginViewController>(weak.lock()))
            self->autoLoginResultCallback(code);
    }));
    auto stored = kit::Keychain::passwordFor(kit::kBundleIdentifier, username_);
    if (!stored) {
        // Nothing to sign in with: the form asks for it.
        jumpLater();
        return;
    }
    password_ = *stored;
    PlatformLogin::start(username_, password_, callback_.get());
}

void AutoLoginViewController::jumpLater() {
    // Queued rather than called directly: viewDidLoad can come here, and the screen would
    // otherwise be dismissed while still loading.
    kit::mainQueue().async(withSelf(weak_from_this(), [](AutoLoginViewController& self) { self.jumpToLoginPage(); }));
}

void AutoLoginViewController::autoLoginResultCallback(int code) {
    if (code != 0) {
        jumpLater();
        return;
    }
    std::string user, pw;
    // Success is 1 here, unlike the log-in code above, where it is 0.
    if (SdkRegisterMessagingAccount(user, pw) != 1) {
        jumpLater();
        return;
    }
    emUsername_ = user;
    emPassword_ = pw;
    // Refilled after each platform log-in, so the messaging attempts start with a full allowance.
    gRetries = MessagingSignIn::kRetries;
    loginMessagingServer();
}

// Also the entry point of each retry, which reuses the account already obtained instead of
// registering again.
void AutoLoginViewController::loginMessagingServer() {
    std::weak_ptr<kit::Responder> weak = weak_from_this();
    MessagingSignIn::attempt(username_, emUsername_, emPassword_, [weak](bool success) {
        if (auto self = std::static_pointer_cast<AutoLoginViewController>(weak.lock())) self->messagingAnswered(success);
    });
}

void AutoLoginViewController::messagingAnswered(bool success) {
    if (!success) {
        // False means that no further attempt was scheduled, so the form takes over.
        bool again = MessagingSignIn::retryLater(
            gRetries, withSelf(weak_from_this(), [](AutoLoginViewController& self) { self.loginMessagingServer(); }));
        if (!again) jumpToLoginPage();
        return;
    }
    kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(true));
    loadingView_->stopAnimating();
    Preference::defaultPreference()->setRecentOrCurrentUserForMessaging(emUsername_);
    // The delegate hears of the success before the dismissal begins.
    if (delegate_) delegate_->autoLoginViewControllerDidLoginSucceed();
    dismissViewController(true);
}

void AutoLoginViewController::jumpToLoginPage() {
    // Copied because the completion runs after the dismissal, when this screen may already be
    // destroyed; it captures no self.
    std::string user = username_, pw = password_;
    dismissViewController(false, [user, pw] {
        auto app = AppDelegate::current();
        auto form = std::make_shared<LoginViewController>();
        form->setUsername(user);
        form->setPassword(pw);
        if (!app) return;
        auto monitor = app->monitorController();
        form->setDelegate(monitor.get());
        // Stored before presenting, since the next line fetches the form back through the
        // application delegate. Without a monitor controller the form is stored with a null
        // delegate and not presented.
        app->setLoginController(form);
        if (monitor) monitor->presentViewController(app->loginController(), false);
    });
}
