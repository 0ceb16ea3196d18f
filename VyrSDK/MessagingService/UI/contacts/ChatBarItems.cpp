/*
 * Builds each navigation-bar control afresh on every call and keeps no state, so a screen can wire
 * or restyle what it gets without touching another screen's.
 */
#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/NavigationController.h"

std::shared_ptr<kit::BarButtonItem> ChatBarItems::backItem(kit::ViewController& screen) {
    auto back = std::make_shared<kit::Button>(kit::Rect(0, 0, 44, 44));
    back->setImage(kit::Image::named(kBackImage), kit::ControlState::Normal);
    // The callback reaches the screen through a weak reference: the screen comes to own this item,
    // and a strong reference back would form a cycle.
    back->addTarget(kit::weakCallback(screen,
                                      [](kit::ViewController& s, kit::Control&) {
                                          // A screen outside a navigation controller ignores the
                                          // tap.
                                          if (auto nav = s.navigationController()) nav->popViewController(true);
                                      }),
                    kit::ControlEvent::TouchUpInside);
    return std::make_shared<kit::BarButtonItem>(back);
}

std::shared_ptr<kit::Button> ChatBarItems::textButton(const std::string& title) {
    auto button = std::make_shared<kit::Button>(kit::Rect(0, 0, 60, 44));
    button->setTitle(title, kit::ControlState::Normal);
    // The teal would not read on the orange bar: white, as the bar's other buttons, and the teal while pressed.
    button->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    button->setTitleColor(kit::Color::rgb255(32, 134, 158), kit::ControlState::Highlighted);
    return button;
}
