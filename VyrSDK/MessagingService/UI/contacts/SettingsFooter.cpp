/*
 * Builds a fresh footer on each call, a line above one wide button, and hands it to the caller
 * without keeping it.
 */
#include "VyrSDK/MessagingService/UI/contacts/SettingsFooter.h"

#include "platform/kit/ui/Button.h"

std::shared_ptr<kit::View> SettingsFooter::make(double width, const std::string& title, kit::Color background,
                                                std::function<void()> action) {
    auto footer = std::make_shared<kit::View>(kit::Rect(0, 0, width, kHeight));
    footer->setBackgroundColor(kit::Color::clear());
    auto line = std::make_shared<kit::View>(kit::Rect(10, 0, width - 10, 0.5));
    line->setBackgroundColor(kit::Color::lightGray());
    footer->addSubview(line);
    // For a width of 320 the button is 320 - 80 = 240 wide and ends at 20 + 40 = 60, leaving 20
    // points below it.
    auto button = std::make_shared<kit::Button>(kit::Rect(40, 20, width - 80, 40));
    button->setBackgroundColor(background);
    button->setTitle(title, kit::ControlState::Normal);
    button->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    // The button owns the action, so a caller that keeps the footer should pass one that holds it
    // weakly. An empty action makes a tap do nothing.
    button->addTarget([action = std::move(action)](kit::Control&) {
        if (action) action();
    }, kit::ControlEvent::TouchUpInside);
    footer->addSubview(button);
    return footer;
}
