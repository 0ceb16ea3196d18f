/*
 * Builds a button with two fixed lines at its foot and ties the visibility of the upper one to the
 * selected state.
 */
#include "app/base/HeaderButton.h"

HeaderButton::HeaderButton(const kit::Rect& frame) : kit::Button(kit::ButtonType::Custom, frame) {
    const double height = frame.height();
    auto underline = std::make_shared<kit::View>(kit::Rect(0, height - 2, 160, 2));
    underline->setBackgroundColor(kit::Color::rgb255(222, 96, 60));
    underline->setTag(kUnderlineTag);
    underline->setHidden(true);
    addSubview(underline);

    auto separator = std::make_shared<kit::View>(kit::Rect(0, height - 1, 160, 1));
    // The lines are placed once, from the height given here: a height of 40 puts the underline at
    // 38 and this one at 39.
    separator->setBackgroundColor(kit::Color::gray().withAlpha(0.2));
    addSubview(separator);

    setBackgroundColor(kit::Color::white());
    titleLabel()->setFont(kit::Font::boldSystem(16));
}

void HeaderButton::setSelected(bool selected) {
    kit::Button::setSelected(selected);
    if (auto underline = viewWithTag(kUnderlineTag)) underline->setHidden(!selected);
}
