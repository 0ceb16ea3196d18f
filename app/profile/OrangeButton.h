#pragma once
// The orange confirm and log-out button of the account pages: the images
// "btn_orange_normal" / "btn_orange_pressed", a white title that greys while
// pressed.

#include <memory>
#include <string>

#include "platform/kit/ui/Button.h"

struct OrangeButton {
    static std::shared_ptr<kit::Button> make(const kit::Rect& frame, const std::string& title);
};
