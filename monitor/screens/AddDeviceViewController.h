#pragma once
// Adding a camera by hand: the device number, with a button inside its field
// that opens the QR-code scanner, and the password. See AutoAddDeviceViewController.

#include <functional>
#include <memory>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TextField.h"

class AddDeviceViewController : public BaseViewController {
public:
    AddDeviceViewController();

    std::shared_ptr<kit::TextField> deviceText;
    std::shared_ptr<kit::TextField> passwordText;
    std::shared_ptr<kit::Button> addButton;

    void loadView() override;
    void viewDidLoad() override;
    void touchesBegan(const kit::Touches& touches) override;

    void toQRCode();
    void addAction(kit::Control& sender);
};
