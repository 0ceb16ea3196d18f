#pragma once
// The change-password form: the old password and the new one twice. Confirming
// only puts the keyboard away; nothing is compared, stored or sent.

#include <memory>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/TextField.h"

class ChangepasswordViewController : public BaseViewController {
public:
    const std::shared_ptr<kit::TextField>& oldTText() const { return oldTText_; }
    const std::shared_ptr<kit::TextField>& nText() const { return nText_; }
    const std::shared_ptr<kit::TextField>& nText2() const { return nText2_; }

    void viewDidLoad() override;
    void toConfirm();

private:
    std::shared_ptr<kit::TextField> oldTText_, nText_, nText2_;
};
