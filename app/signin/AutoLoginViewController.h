#pragma once
// The splash screen that signs the remembered user in without asking: the
// password from the keychain, then the same road as the log-in form. It shows
// no text: on success it dismisses itself, on any failure it gives way to the
// log-in form with the user name and password filled in.

#include <memory>
#include <string>

#include "app/base/BaseViewController.h"
#include "app/signin/MessagingSignIn.h"
#include "platform/kit/ui/CircularSpinner.h"
#include "platform/kit/ui/ImageView.h"

class CVyrCallBackManager;

class AutoLoginViewControllerDelegate {
public:
    virtual ~AutoLoginViewControllerDelegate() = default;
    virtual void autoLoginViewControllerDidLoginSucceed() {}
};

class AutoLoginViewController : public BaseViewController {
public:
    AutoLoginViewController();
    ~AutoLoginViewController() override;

    const std::string& username() const { return username_; }
    void setUsername(std::string u) { username_ = std::move(u); }
    const std::string& password() const { return password_; }
    void setPassword(std::string p) { password_ = std::move(p); }
    const std::string& emUsername() const { return emUsername_; }
    const std::string& emPassword() const { return emPassword_; }
    // Not owned.
    AutoLoginViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(AutoLoginViewControllerDelegate* d) { delegate_ = d; }
    std::shared_ptr<kit::ImageView> welcomeImgView() const { return welcomeImgView_; }
    std::shared_ptr<kit::CircularSpinner> loadingView() const { return loadingView_; }

    // The splash covers the whole screen, status bar included.
    bool prefersStatusBarHidden() const override { return true; }
    void viewDidLoad() override;
    void autoLoginResultCallback(int code);
    void loginMessagingServer();
    void jumpToLoginPage();

    static int retryCount();

private:
    void messagingSignedIn(const MessagingSignIn::Outcome& outcome);
    void jumpLater();

    std::unique_ptr<CVyrCallBackManager> callback_;
    std::shared_ptr<MessagingSignIn> signIn_;
    std::string username_, password_, emUsername_, emPassword_;
    AutoLoginViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<kit::ImageView> welcomeImgView_;
    std::shared_ptr<kit::CircularSpinner> loadingView_;
};
