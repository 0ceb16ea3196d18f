/*
 * Lays out three password fields in white strips on a scrolling form, with a confirm button whose
 * tap runs toConfirm(). viewDidLoad() fills the three field pointers, so toConfirm() may run only
 * after it.
 */
#include "app/profile/ChangepasswordViewController.h"

#include "app/base/BaseView.h"
#include "app/profile/OrangeButton.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/ImageView.h"

void ChangepasswordViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("修改密码");
    auto root = view();
    root->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    const double w = root->bounds().size.width;
    auto background = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    background->setFrame(root->bounds());
    root->addSubview(background);
    root->sendSubviewToBack(background.get());
    auto form = std::make_shared<BaseView>(root->frame());
    form->setBackgroundColor(kit::Color::clear());
    form->setShowsVerticalScrollIndicator(false);
    form->setShowsHorizontalScrollIndicator(false);
    root->addSubview(form);
    // Captures the form and width by reference, so it is usable only inside this call. The
    // 40-point strips start 54 apart (14, 68, 122), leaving gaps of 14; with w = 320 each text
    // field is 290 wide.
    auto field = [&](double y, const char* placeholder) {
        auto strip = std::make_shared<kit::View>(kit::Rect(0, y, w, 40));
        strip->setBackgroundColor(kit::Color::white());
        form->addSubview(strip);
        auto f = std::make_shared<kit::TextField>(kit::Rect(15, 0, w - 30, 40));
        f->setSecureTextEntry(true);
        f->setFont(kit::Font::system(14));
        f->setPlaceholder(placeholder);
        strip->addSubview(f);
        return f;
    };
    oldTText_ = field(14, "输入老密码");
    nText_ = field(68, "输入新密码");
    nText2_ = field(122, "再次输入新密码");
    auto ok = OrangeButton::make(kit::Rect(0, 187, w, 40), "确 定");
    // The button hangs in the controller's own view tree, so a strong reference back to the
    // controller here would close an ownership cycle.
    ok->addTarget(kit::weakCallback(*this, [](ChangepasswordViewController& s, kit::Control&) { s.toConfirm(); }),
                  kit::ControlEvent::TouchUpInside);
    form->addSubview(ok);
}

void ChangepasswordViewController::toConfirm() {
    // Asking all three saves finding out which one holds the focus.
    for (auto* f : {&oldTText_, &nText_, &nText2_}) (*f)->resignFirstResponder();
}
