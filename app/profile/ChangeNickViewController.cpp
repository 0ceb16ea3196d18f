/*
 * Lets the user edit the nick name and sends it to the user-info service. viewDidLoad fills the
 * field and leaves the confirm button disabled; the text field's delegate calls enable it at the
 * first edit. toConfirm then submits the text, and its callback either reports the failure and
 * leaves the form open, or reports success and goes back a second later. `focused_` links
 * viewDidLoad and viewDidAppear, so the keyboard is asked for again only if the first try failed.
 */
#include "app/profile/ChangeNickViewController.h"

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "app/base/BaseView.h"
#include "app/profile/OrangeButton.h"
#include "app/core/Preference.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/NavigationController.h"

void ChangeNickViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("修改昵称");
    auto root = view();
    root->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    const double w = root->bounds().size.width;
    auto form = std::make_shared<BaseView>(root->frame());
    form->setBackgroundColor(kit::Color::clear());
    form->setShowsVerticalScrollIndicator(false);
    form->setShowsHorizontalScrollIndicator(false);
    root->addSubview(form);
    auto strip = std::make_shared<kit::View>(kit::Rect(0, 14, w, 40));
    strip->setBackgroundColor(kit::Color::white());
    form->addSubview(strip);
    nickText_ = std::make_shared<kit::TextField>(kit::Rect(15, 0, w - 30, 40));
    nickText_->setFont(kit::Font::system(14));
    nickText_->setPlaceholder("输入新昵称");
    // `nick_` is read only here, so it has to be set before the view loads.
    nickText_->setText(nick_);
    // The clear button is the other way to enable the confirm button.
    nickText_->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
    auto self = std::static_pointer_cast<ChangeNickViewController>(sharedController());
    nickText_->setDelegate(std::static_pointer_cast<kit::TextFieldDelegate>(self));
    strip->addSubview(nickText_);
    focused_ = nickText_->becomeFirstResponder();

    okbutton_ = OrangeButton::make(kit::Rect(0, 187, w, 40), "确 定");
    // Bound weakly because the controller holds the button and the button holds this action: a
    // strong reference back would keep both alive in a ring.
    okbutton_->addTarget(kit::weakCallback(*this, [](ChangeNickViewController& s, kit::Control&) { s.toConfirm(); }),
                         kit::ControlEvent::TouchUpInside);
    // Nothing has been edited yet, so there is nothing to submit.
    okbutton_->setEnabled(false);
    form->addSubview(okbutton_);
}

void ChangeNickViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // A field takes the keyboard only in a window: when the form was loaded
    // before it was shown, the field takes it as the form comes up.
    if (!focused_) focused_ = nickText_->becomeFirstResponder();
}

// Returning true lets the edit go ahead; the call serves only as the sign that the user has
// changed something.
bool ChangeNickViewController::textFieldShouldChangeCharacters(kit::TextField&, kit::TextRange, const std::string&) {
    okbutton_->setEnabled(true);
    return true;
}

bool ChangeNickViewController::textFieldShouldClear(kit::TextField&) {
    okbutton_->setEnabled(true);
    return true;
}

// The progress display goes up before the request is sent, so the callback finds it there to hide
// however soon the answer comes.
void ChangeNickViewController::toConfirm() {
    nickText_->resignFirstResponder();
    UIViewControllerHUD::showHudInView(*this, *view(), "正在提交...");
    EMUserInfoLoader::sharedInstance()->setUserNick(
        nickText_->text(), std::nullopt, Preference::defaultPreference()->recentOrCurrentUserForMessaging(),
        kit::weakCallback(*this, [](ChangeNickViewController& self, bool ok, const std::string&,
                                    const std::optional<std::string>&, const std::optional<kit::Data>&) {
            // Hidden first for both outcomes, so that neither hint appears beside the progress
            // display.
            UIViewControllerHUD::hideHud(self);
            if (!ok) {
                UIViewControllerHUD::showHint(self, "提交失败");
                // The form stays open with the typed text, so the user can confirm again.
                return;
            }
            UIViewControllerHUD::showHint(self, "修改成功");
            // The second's delay leaves the hint on screen before the form goes. The callback is
            // weak again because the user may leave the form in the meantime.
            kit::RunLoop::main().after(1.0, kit::weakCallback(self, &ChangeNickViewController::goback));
        }));
}

// Does nothing when the form has no navigation controller.
void ChangeNickViewController::goback() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
