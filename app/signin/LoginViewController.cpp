#include "app/signin/LoginViewController.h"

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "app/base/BaseView.h"
#include "app/signin/MessagingSignIn.h"
#include "app/signin/PlatformLogin.h"
#include "app/core/Preference.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Screen.h"

namespace {

int gRetries = 0;  // shared by every log-in form

const kit::Color kFormBackground = kit::Color::rgb255(231, 231, 231);

bool tallDisplay() {
    auto mode = kit::Screen::main().currentModeSize();
    return mode && mode->width == 640 && mode->height == 1136;
}

}  // namespace

LoginViewController::LoginViewController() = default;

LoginViewController::~LoginViewController() = default;

int LoginViewController::retryCount() { return gRetries; }

void LoginViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(kFormBackground);
    setSubView();
    setup();
}

void LoginViewController::setup() {
    callback_ = std::make_unique<CVyrCallBackManager>(
        this, CVyrCallBackManager::CodeSelector(kit::weakCallback(*this, &LoginViewController::loginResultCallback)));
}

void LoginViewController::setSubView() {
    auto root = view();
    double W = root->bounds().size.width, H = root->bounds().size.height;
    bool tall = tallDisplay();
    double T = tall ? 217 : 197;

    root->addSubview(std::make_shared<kit::ImageView>(kit::Image::named(tall ? "login_bg_4" : "login_bg_35")));
    root->subviews().back()->setFrame(kit::Rect(0, 0, W, T));
    auto heading = std::make_shared<kit::Label>();
    heading->setFrame(kit::Rect(0, 20, W, 40));
    heading->setText("登 录");
    heading->setTextAlignment(kit::TextAlignment::Center);
    heading->setTextColor(kit::Color::white());
    heading->setBackgroundColor(kit::Color::clear());
    root->addSubview(heading);
    auto line = std::make_shared<kit::ImageView>(kit::Image::named("login_nav_line"));
    line->setFrame(kit::Rect(15, 59, W - 30, 1));
    root->addSubview(line);
    auto logo = std::make_shared<kit::ImageView>(kit::Image::named("logo"));
    logo->setFrame(kit::Rect((W - 86) / 2, 80, 86, 107));
    root->addSubview(logo);

    auto form = std::make_shared<BaseView>(kit::Rect(0, T, 320, H - T));
    form->setBackgroundColor(kit::Color::clear());
    form->setShowsVerticalScrollIndicator(false);
    form->setShowsHorizontalScrollIndicator(false);
    root->addSubview(form);
    auto content = std::make_shared<kit::View>(kit::Rect(0, 0, W, H - T));
    content->setBackgroundColor(kFormBackground);
    form->addSubview(content);

    auto row = [&](double y) {
        auto r = std::make_shared<kit::View>(kit::Rect(0, y, W, 39));
        r->setBackgroundColor(kit::Color::white());
        content->addSubview(r);
        return r;
    };
    auto nameRow = row(0), passwordRow = row(53);

    auto tapped = kit::weakCallback(*this, [](LoginViewController& self, kit::Control& sender) {
        self.loginBtnTouch(static_cast<kit::Button&>(sender));
    });
    auto login = std::make_shared<kit::Button>(kit::Rect(0, 117, W, 39));
    login->setTag(kLoginTag);
    login->setBackgroundImage(kit::Image::named("btn_orange_normal"), kit::ControlState::Normal);
    login->setBackgroundImage(kit::Image::named("btn_orange_pressed"), kit::ControlState::Highlighted);
    login->setTitle("登 录", kit::ControlState::Normal);
    login->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    login->addTarget(tapped, kit::ControlEvent::TouchUpInside);
    content->addSubview(login);

    auto trial = std::make_shared<kit::Button>(kit::Rect(15, content->bounds().size.height - 64, W - 30, 37));
    trial->setTag(kTrialTag);
    trial->setBackgroundImage(kit::Image::named("btn_register_normal"), kit::ControlState::Normal);
    trial->setBackgroundImage(kit::Image::named("btn_register_pressed"), kit::ControlState::Highlighted);
    trial->setTitle("免费体验", kit::ControlState::Normal);
    trial->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    trial->setTitleColor(kit::Color::gray(), kit::ControlState::Highlighted);
    trial->titleLabel()->setFont(kit::Font::system(15));
    trial->addTarget(tapped, kit::ControlEvent::TouchUpInside);
    content->addSubview(trial);

    accountText_ = std::make_shared<kit::TextField>(kit::Rect(15, 0, W - 30, 39));
    accountText_->setFont(kit::Font::system(15));
    accountText_->setPlaceholder("账号");
    accountText_->setText(username_);
    nameRow->addSubview(accountText_);
    PSDText_ = std::make_shared<kit::TextField>(kit::Rect(15, 0, W - 65, 39));
    PSDText_->setFont(kit::Font::system(15));
    PSDText_->setPlaceholder("密码");
    PSDText_->setText(password_);
    PSDText_->setSecureTextEntry(true);
    passwordRow->addSubview(PSDText_);
}

void LoginViewController::loginBtnTouch(kit::Button& button) {
    if (!callback_) return;
    if (button.tag() == kTrialTag) {
        username_ = kTrialAccount;
        password_ = kTrialAccount;
    } else {
        if (accountText_->text().empty()) {
            UIViewControllerHUD::showHint(*this, "请输入用户名");
            return;
        }
        if (PSDText_->text().empty()) {
            UIViewControllerHUD::showHint(*this, "请输入密码");
            return;
        }
        username_ = accountText_->text();
        password_ = PSDText_->text();
    }
    if (accountText_->isFirstResponder())
        accountText_->resignFirstResponder();
    else if (PSDText_->isFirstResponder())
        PSDText_->resignFirstResponder();
    UIViewControllerHUD::showHudInView(*this, *view(), "登录中...");
    PlatformLogin::start(username_, password_, callback_.get());
}

void LoginViewController::fail(const std::string& text) {
    kit::mainQueue().async(kit::weakCallback(*this, [text](LoginViewController& self) {
        if (auto hud = UIViewControllerHUD::HUD(self)) {
            hud->setMode(kit::ProgressOverlayMode::Text);
            hud->setLabelText(text);
            hud->hide(true, 1.5);
        }
    }));
}

void LoginViewController::loginResultCallback(int code) {
    if (code != 0) {
        // -4: the platform did not answer in time; the account is not in use elsewhere.
        fail(code == -4 ? "登录超时，请稍后重试" : "登录失败，请稍后重试");
        return;
    }
    loginMessagingServer();
}

void LoginViewController::loginMessagingServer() {
    auto done = kit::weakCallback(*this, &LoginViewController::messagingSignedIn);
    signIn_ = MessagingSignIn::start(username_, gRetries, done);
}

void LoginViewController::messagingSignedIn(const MessagingSignIn::Outcome& outcome) {
    emUsername_ = outcome.emUsername;
    emPassword_ = outcome.emPassword;
    if (!outcome.goesOn()) {
        fail("登录失败，请稍后重试");
        return;
    }
    // The form also remembers the user and the password for the automatic log-in;
    // a password the keychain could not keep leaves the next start at the form.
    auto preference = Preference::defaultPreference();
    preference->setRecentOrCurrentUser(username_);
    const bool remembered = kit::Keychain::setPassword(password_, kit::kBundleIdentifier, username_);
    preference->setRememberSecret(remembered);
    preference->setAutoLogin(remembered);
    UIViewControllerHUD::hideHud(*this);
    if (delegate_) delegate_->loginViewControllerDidLoginSucceed();
    dismissViewController(true);
    if (!remembered) UIViewControllerHUD::showHint(*this, kPasswordNotRemembered);
}

void LoginViewController::touchesBegan(const kit::Touches& touches) {
    BaseViewController::touchesBegan(touches);
    if (accountText_) accountText_->resignFirstResponder();
    if (PSDText_) PSDText_->resignFirstResponder();
}

void LoginViewController::toForgetPSD() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<ForgetPsdViewController>(), true);
}

void ForgetPsdViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("忘记密码");
}
