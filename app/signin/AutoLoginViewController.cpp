#include "app/signin/AutoLoginViewController.h"

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "app/base/AppDelegate.h"
#include "app/core/BaseUtil.h"
#include "app/signin/LoginViewController.h"
#include "app/signin/MessagingSignIn.h"
#include "app/signin/PlatformLogin.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Keychain.h"

namespace {

int gAutoLoginRetries = 0;  // shared by every automatic log-in screen, not the form's

}  // namespace

AutoLoginViewController::AutoLoginViewController() = default;

AutoLoginViewController::~AutoLoginViewController() = default;

int AutoLoginViewController::retryCount() { return gAutoLoginRetries; }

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

    callback_ = std::make_unique<CVyrCallBackManager>(
        this,
        CVyrCallBackManager::CodeSelector(kit::weakCallback(*this, &AutoLoginViewController::autoLoginResultCallback)));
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
    kit::mainQueue().async(kit::weakCallback(*this, &AutoLoginViewController::jumpToLoginPage));
}

void AutoLoginViewController::autoLoginResultCallback(int code) {
    if (code != 0) {
        jumpLater();
        return;
    }
    loginMessagingServer();
}

void AutoLoginViewController::loginMessagingServer() {
    auto done = kit::weakCallback(*this, &AutoLoginViewController::messagingSignedIn);
    signIn_ = MessagingSignIn::start(username_, gAutoLoginRetries, done);
}

void AutoLoginViewController::messagingSignedIn(const MessagingSignIn::Outcome& outcome) {
    emUsername_ = outcome.emUsername;
    emPassword_ = outcome.emPassword;
    switch (outcome.failure) {
    case MessagingSignIn::Failure::NoAccount:
        jumpLater();
        return;
    case MessagingSignIn::Failure::SignIn:
        jumpToLoginPage();
        return;
    case MessagingSignIn::Failure::Unavailable:  // the cameras without the chat
    case MessagingSignIn::Failure::None:
        break;
    }
    loadingView_->stopAnimating();
    if (delegate_) delegate_->autoLoginViewControllerDidLoginSucceed();
    dismissViewController(true);
}

void AutoLoginViewController::jumpToLoginPage() {
    std::string user = username_, pw = password_;
    dismissViewController(false, [user, pw] {
        auto app = AppDelegate::current();
        auto form = std::make_shared<LoginViewController>();
        form->setUsername(user);
        form->setPassword(pw);
        if (!app) return;
        form->setDelegate(app->loginDelegate());
        app->setLoginController(form);
        if (auto presenter = app->loginPresenter()) presenter->presentViewController(app->loginController(), false);
    });
}
