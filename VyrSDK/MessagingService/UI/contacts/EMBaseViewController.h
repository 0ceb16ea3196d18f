#pragma once
// The base screen of the chat module's lists (contacts, black list,
// conversations). What every subclass gets: while the keyboard is shown, a tap
// anywhere on the screen's view ends editing (UIViewControllerDismissKeyboard).
//
// It also carries a small messaging sign-in and registration form: two text
// field outlets and two actions with their alerts, for a screen that wires
// them (the lists do not). The outlets are weak: the views belong to the
// screen's view tree.
//
// Main thread only; the library's answers come on the main queue and hold
// the screen weakly.

#include <memory>
#include <string>

#include "platform/im/ClientDelegate.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/ViewController.h"

// An alert with no title, the message and the single button "OK".
void AlertNoTitle(const std::string& message);

class EMBaseViewController : public kit::ViewController,
                             public kit::TextFieldDelegate,
                             public kit::AlertViewDelegate,
                             public im::ChatDelegate {
public:
    EMBaseViewController() = default;

    std::shared_ptr<kit::TextField> usernameTextField() const { return usernameTextField_.lock(); }
    void setUsernameTextField(std::weak_ptr<kit::TextField> f) { usernameTextField_ = std::move(f); }
    std::shared_ptr<kit::TextField> passwordTextField() const { return passwordTextField_.lock(); }
    void setPasswordTextField(std::weak_ptr<kit::TextField> f) { passwordTextField_ = std::move(f); }

    void viewDidLoad() override;

    // Form actions.
    void doLogin(kit::Control* sender);
    void doRegister(kit::Control* sender);
    void loginWithUsername(const std::string& username, const std::string& password);
    // True, after an alert, when either field is empty.
    bool isEmpty();

    bool textFieldShouldBeginEditing(kit::TextField& textField) override;
    void alertViewClickedButtonAtIndex(kit::AlertView& alertView, int buttonIndex) override;

private:
    // Steps the two actions share: fields filled, editing ended, the user name
    // not ideographs only. False when the action stops.
    bool checkForm();
    std::string fieldText(const std::shared_ptr<kit::TextField>& field) const;

    std::weak_ptr<kit::TextField> usernameTextField_;
    std::weak_ptr<kit::TextField> passwordTextField_;
};
