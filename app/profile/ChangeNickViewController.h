#pragma once
// The nick-name form: one field showing the current nick name and a confirm
// button that stays disabled until the first edit. Confirming stores the text
// (empty too) on the platform through the user-info loader; on success the
// form says so and goes back a second later, on failure it says so and stays.

#include <memory>
#include <string>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TextField.h"

class ChangeNickViewController : public BaseViewController, public kit::TextFieldDelegate {
public:
    const std::string& nick() const { return nick_; }
    void setNick(std::string n) { nick_ = std::move(n); }
    const std::shared_ptr<kit::TextField>& nickText() const { return nickText_; }
    const std::shared_ptr<kit::Button>& okbutton() const { return okbutton_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void toConfirm();
    void goback();

    bool textFieldShouldChangeCharacters(kit::TextField&, kit::TextRange, const std::string&) override;
    bool textFieldShouldClear(kit::TextField&) override;

private:
    std::string nick_;
    bool focused_ = false;
    std::shared_ptr<kit::TextField> nickText_;
    std::shared_ptr<kit::Button> okbutton_;
};
