/*
 * Runs the sign-in and registration form. Both actions first pass checkForm, which stops them with
 * an alert on bad input. Registration then calls the library at once, while sign-in first asks for
 * a push nickname, and the answer to that alert leads on to loginWithUsername. The credentials are
 * not kept in between but read from the text fields again. A successful sign-in is announced by
 * the loginStateChange notification; other outcomes end in an alert.
 */
#include "VyrSDK/MessagingService/UI/contacts/EMBaseViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/UIViewControllerDismissKeyboard.h"
#include "app/core/NSStringValid.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/WeakCallback.h"

#include <span>

namespace {

// The delegate is an empty weak pointer, so the button of such an alert cannot reach
// alertViewClickedButtonAtIndex, which would start a sign-in.
void ShowAlert(const std::string& title, const std::string& message, const std::string& button) {
    auto alert = std::make_shared<kit::AlertView>(title, message, std::weak_ptr<kit::AlertViewDelegate>(), button);
    alert->show();
}

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kLoginTexts[] = {
    {im::kErrorWrongCredentials, "用户名或密码错误"},
    {im::kErrorTimeout, "连接服务器超时!"},
    {im::kErrorConnectFailed, "连接服务器失败!"},
};
constexpr ErrorText kRegisterTexts[] = {
    {im::kErrorUserExists, "您注册的用户已存在!"},
    {im::kErrorTimeout, "连接服务器超时!"},
    {im::kErrorConnectFailed, "连接服务器失败!"},
};

// The text for the error's code; `other` for any other code or no error record.
std::string TextFor(const im::OptError& error, std::span<const ErrorText> texts, const char* other) {
    for (const auto& t : texts)
        if (error && error->code == t.code) return t.text;
    return other;
}

}  // namespace

void AlertNoTitle(const std::string& message) { ShowAlert("", message, "OK"); }

void EMBaseViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    UIViewControllerDismissKeyboard::setupForDismissKeyboard(*this);
    // The delegate is what brings textFieldShouldBeginEditing into play; a screen without a user
    // name outlet has nothing to connect.
    if (auto field = usernameTextField())
        field->setDelegate(std::dynamic_pointer_cast<EMBaseViewController>(sharedController()));
}

// An outlet that is unset, or whose view is gone, reads as empty text, so isEmpty stops the form
// on it.
std::string EMBaseViewController::fieldText(const std::shared_ptr<kit::TextField>& field) const {
    return field ? field->text() : std::string();
}

bool EMBaseViewController::isEmpty() {
    if (fieldText(usernameTextField()).empty() || fieldText(passwordTextField()).empty()) {
        ShowAlert("提示", "请输入账号和密码", "确定");
        return true;
    }
    return false;
}

// The empty check comes first, so editing is ended only once both fields hold text.
bool EMBaseViewController::checkForm() {
    if (isEmpty()) return false;
    view()->endEditing(true);
    if (NSStringValid::isChinese(fieldText(usernameTextField()))) {
        ShowAlert("用户名不支持中文", "", "确定");
        return false;
    }
    return true;
}

// Sends nothing yet: the alert offers the user name as the nickname, and its answer continues in
// alertViewClickedButtonAtIndex.
void EMBaseViewController::doLogin(kit::Control*) {
    if (!checkForm()) return;
    auto alert = std::make_shared<kit::AlertView>(
        "", "填写推送消息时使用的昵称", std::dynamic_pointer_cast<EMBaseViewController>(sharedController()), "取消",
        std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(kit::AlertViewStyle::PlainTextInput);
    alert->textFieldAtIndex(0)->setText(fieldText(usernameTextField()));
    alert->show();
}

void EMBaseViewController::alertViewClickedButtonAtIndex(kit::AlertView& alertView, int buttonIndex) {
    // Cancel skips only the nickname; the sign-in below follows either button. A nickname left
    // empty is not sent.
    if (buttonIndex != alertView.cancelButtonIndex()) {
        const std::string nick = alertView.textFieldAtIndex(0)->text();
        if (!nick.empty()) im::Client::shared()->setNickName(nick);
    }
    loginWithUsername(fieldText(usernameTextField()), fieldText(passwordTextField()));
}

void EMBaseViewController::loginWithUsername(const std::string& username, const std::string& password) {
    UIViewControllerHUD::showHudInView(*this, *view(), "正在登录...");
    im::Client::shared()->signIn(
        username, password,
        kit::weakCallback(*this, [](EMBaseViewController& self, const std::optional<kit::Dictionary>& info,
                                    const im::OptError& error) {
            UIViewControllerHUD::hideHud(self);
            // Success needs both an info dictionary and no error; an answer with neither gets the
            // general failure text.
            if (info && !error) {
                kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(true));
                return;
            }
            AlertNoTitle(TextFor(error, kLoginTexts, "登录失败"));
        }));
}

void EMBaseViewController::doRegister(kit::Control*) {
    if (!checkForm()) return;
    UIViewControllerHUD::showHudInView(*this, *view(), "正在注册...");
    im::Client::shared()->registerAccount(
        fieldText(usernameTextField()), fieldText(passwordTextField()),
        kit::weakCallback(*this, [](EMBaseViewController& self, const std::string&, const std::string&,
                                    const im::OptError& error) {
            UIViewControllerHUD::hideHud(self);
            // Registering does not sign the user in; the success text asks them to do so.
            AlertNoTitle(error ? TextFor(error, kRegisterTexts, "注册失败") : "注册成功,请登录");
        }));
}

// Starting to edit the user name clears the password, so one typed for another account is not sent
// with the new name.
bool EMBaseViewController::textFieldShouldBeginEditing(kit::TextField& textField) {
    if (&textField == usernameTextField().get())
        if (auto password = passwordTextField()) password->setText("");
    return true;
}
