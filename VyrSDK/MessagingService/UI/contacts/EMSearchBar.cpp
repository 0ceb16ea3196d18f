/*
 * Restyles the stock search bar once, at construction, by changing its own subviews; only the
 * cancel title is changed later, on request.
 */
#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"

#include <algorithm>

#include "platform/kit/ui/Button.h"

EMSearchBar::EMSearchBar(const kit::Rect& frame) : kit::SearchBar(frame) {
    if (auto background = backgroundView()) background->removeFromSuperview();
    auto field = textField();
    field->setBorderStyle(kit::TextBorderStyle::None);
    field->setBackground(nullptr);
    const kit::Rect b = bounds();
    // On a bar 320 points wide the field gets 320 - 2 * 8 = 304; a side under 16 points gives 0,
    // not a negative size.
    field->setFrame(kit::Rect(kFieldInset, kFieldInset, std::max(0.0, b.width() - 2 * kFieldInset),
                              std::max(0.0, b.height() - 2 * kFieldInset)));
    field->layer().setCornerRadius(kFieldCornerRadius);
    field->layer().setMasksToBounds(true);
    field->setBackgroundColor(kit::Color::white());
    setPlaceholder(kPlaceholder);
}

void EMSearchBar::setCancelButtonTitle(const std::string& title) {
    // Only the first direct button subview is renamed.
    for (auto& sub : subviews()) {
        if (auto button = std::dynamic_pointer_cast<kit::Button>(sub)) {
            button->setTitle(title, kit::ControlState::Normal);
            setNeedsLayout();  // the button is as wide as its title
            return;
        }
    }
}
