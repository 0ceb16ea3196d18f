/*
 * Makes a full button in one call: background image and title colour both follow the pressed
 * state. Callers add their own target and place it in a view.
 */
#include "app/profile/OrangeButton.h"

std::shared_ptr<kit::Button> OrangeButton::make(const kit::Rect& frame, const std::string& title) {
    auto button = std::make_shared<kit::Button>(frame);
    button->setBackgroundImage(kit::Image::named("btn_orange_normal"), kit::ControlState::Normal);
    button->setBackgroundImage(kit::Image::named("btn_orange_pressed"), kit::ControlState::Highlighted);
    button->setTitle(title, kit::ControlState::Normal);
    button->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    button->setTitleColor(kit::Color::gray(), kit::ControlState::Highlighted);
    return button;
}
