#pragma once
// The log-in form: user name, password, log-in and trial buttons. One tap runs
// the whole sign-in road: platform log-in through the SDK, the messaging
// account from the platform, then the messaging sign-in with up to five
// retries one second apart. Only a complete success stores the user and the
// password, announces the log-in and dismisses the form; the next start signs
// in by itself only when the keychain kept the password (else a hint says so).

#include <memory>
#include <optional>
#include <string>

#include "app/base/BaseViewController.h"
#include "app/signin/MessagingSignIn.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TextField.h"

class CVyrCallBackManager;

class LoginViewControllerDelegate {
public:
    virtual ~LoginViewControllerDelegate() = default;
    virtual void loginViewControllerDidLoginSucceed() {}
};

class LoginViewController : public BaseViewController {
public:
    static constexpr int kTrialTag = 100;
    static constexpr int kLoginTag = 200;
    static constexpr const char* kTrialAccount = "351";
    // The hint after a sign-in whose password the keychain could not keep.
    static constexpr const char* kPasswordNotRemembered = "密码未能保存，下次需重新登录";

    LoginViewController();
    ~LoginViewController() override;

    const std::string& username() const { return username_; }
    void setUsername(std::string u) { username_ = std::move(u); }
    const std::string& password() const { return password_; }
    void setPassword(std::string p) { password_ = std::move(p); }
    const std::string& emUsername() const { return emUsername_; }
    const std::string& emPassword() const { return emPassword_; }
    // Not owned.
    LoginViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(LoginViewControllerDelegate* d) { delegate_ = d; }
    std::shared_ptr<kit::TextField> accountText() const { return accountText_; }
    std::shared_ptr<kit::TextField> PSDText() const { return PSDText_; }

    void viewDidLoad() override;
    void setSubView();
    void setup();
    void loginBtnTouch(kit::Button& button);
    void loginResultCallback(int code);
    void loginMessagingServer();
    void touchesBegan(const kit::Touches& touches) override;
    void toForgetPSD();

    // The class-wide retry counter of the messaging sign-in.
    static int retryCount();

private:
    void fail(const std::string& text);
    void messagingSignedIn(const MessagingSignIn::Outcome& outcome);

    std::unique_ptr<CVyrCallBackManager> callback_;
    std::shared_ptr<MessagingSignIn> signIn_;
    std::string username_, password_, emUsername_, emPassword_;
    LoginViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<kit::TextField> accountText_;
    std::shared_ptr<kit::TextField> PSDText_;
};

class ForgetPsdViewController : public BaseViewController {
public:
    void viewDidLoad() override;
};
