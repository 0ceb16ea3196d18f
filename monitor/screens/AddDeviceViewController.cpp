/*
 * Takes a device number and a password typed by hand. The layout comes from BuildDeviceFields and
 * the answer to the add button from AutoAddDeviceViewController::checkAndReport, so both adding
 * screens look and respond alike. loadView has to create the fields first, because viewDidLoad
 * decorates them through the member pointers.
 */
#include "monitor/screens/AddDeviceViewController.h"

#include "monitor/screens/AutoAddDeviceViewController.h"
#include "monitor/scan/QRCodeViewController.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"

AddDeviceViewController::AddDeviceViewController() { setHidesBottomBarWhenPushed(true); }

void AddDeviceViewController::loadView() {
    auto root = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 504));
    // Fills the three members; with a top of 20 the fields start at y 20 and 70 and the button at
    // 130.
    BuildDeviceFields(*root, deviceText, passwordText, addButton, 20);
    addButton->addTarget(kit::weakCallback(*this, &AddDeviceViewController::addAction), kit::ControlEvent::TouchUpInside);
    setView(root);
}

void AddDeviceViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("手动添加");

    auto bg = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    bg->setFrame(kit::Rect(0, 0, 320, view()->bounds().height() + 15));
    // Index 0 puts the background behind the fields, which loadView has already added.
    view()->insertSubview(bg, 0);

    auto scan = AutoAddDeviceViewController::fieldSideButton("image_code");
    // The screen owns the field and the field holds this button, so a strong reference back to the
    // screen would keep all three alive for good.
    scan->addTarget(kit::weakCallback(*this, [](AddDeviceViewController& s, kit::Control&) { s.toQRCode(); }),
                    kit::ControlEvent::TouchUpInside);
    deviceText->setRightView(scan);
    deviceText->setRightViewMode(kit::TextFieldViewMode::Always);
    deviceText->setKeyboardType(kit::KeyboardType::NumberPad);
    deviceText->setPlaceholder("设备IMEI号");
    // The same kind of button as the scanner's, but without a target, so it serves as a plain
    // icon.
    deviceText->setLeftView(AutoAddDeviceViewController::fieldSideButton("ico_monitor_list"));
    deviceText->setLeftViewMode(kit::TextFieldViewMode::Always);
    // The scan button stands where the clear button would.
    deviceText->setClearButtonMode(kit::TextFieldViewMode::Never);

    passwordText->setLeftView(AutoAddDeviceViewController::fieldSideButton("ico_lock"));
    passwordText->setLeftViewMode(kit::TextFieldViewMode::Always);
    passwordText->setKeyboardType(kit::KeyboardType::ASCIICapable);
    passwordText->setPlaceholder("密码");
    passwordText->setSecureTextEntry(true);
}

// A touch that reaches the screen itself puts the keyboard away, whichever field had it.
void AddDeviceViewController::touchesBegan(const kit::Touches&) {
    deviceText->resignFirstResponder();
    passwordText->resignFirstResponder();
}

void AddDeviceViewController::toQRCode() {
    // What the scanner reads stays there: the platform has no request that would take it.
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<QRCodeViewController>(), true);
}

void AddDeviceViewController::addAction(kit::Control&) {
    AutoAddDeviceViewController::checkAndReport(*this, *deviceText, *passwordText);
}
