/*
 * Assembles the definition menu from a face label and two entry buttons, and lays out the
 * place-name button. make returns a plain struct of shared pointers, so copies of it refer to the
 * same controls. The caller's callback receives the tapped entry and is expected to pass it to
 * choose, which brings the face and the selection into line.
 */
#include "monitor/screens/DefinitionMenu.h"

#include "app/core/BaseUtil.h"

namespace {
using kit::ControlState::Highlighted;
using kit::ControlState::Normal;
using kit::ControlState::Selected;
}  // namespace

DefinitionMenu DefinitionMenu::make(const kit::Rect& frame, std::function<void(kit::Control&)> choose) {
    DefinitionMenu m;
    m.homeLabel = std::make_shared<kit::Label>(kit::Rect(0, 0, 45, 26));
    m.homeLabel->setText("高清");
    m.homeLabel->setTextColor(kit::Color::white());
    m.homeLabel->setFont(kit::Font::system(12));
    m.homeLabel->setTextAlignment(kit::TextAlignment::Center);
    m.homeLabel->layer().setCornerRadius(4);
    m.homeLabel->layer().setBorderColor(kit::Color::white());
    m.homeLabel->layer().setBorderWidth(1);
    m.homeLabel->setBackgroundColor(kit::Color::white(0, 0.3));

    m.menu = std::make_shared<BubbleMenuButton>(frame, BubbleMenuButton::Direction::Up);
    m.menu->setHomeButtonView(m.homeLabel);
    m.menu->setButtonSpacing(5);

    std::vector<std::shared_ptr<kit::Button>> entries;
    // The order counts: the first title becomes HDButton, the second SDButton, and the first also
    // stands nearest to the face when the menu opens.
    for (const char* title : {"高清", "标清"}) {
        auto b = std::make_shared<kit::Button>(kit::Rect(0, 0, 45, 26));
        b->setTitle(title, Normal);
        b->setTitleColor(kit::Color::white(), Normal);
        b->titleLabel()->setFont(kit::Font::system(12));
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Highlighted);
        b->setTitleColor(kit::Color::rgb255(255, 59, 0), Selected);
        b->layer().setCornerRadius(3);
        b->setBackgroundColor(kit::Color::white(0, 0.4));
        b->addTarget(choose, kit::ControlEvent::TouchUpInside);
        entries.push_back(b);
    }
    m.HDButton = entries[0];
    m.SDButton = entries[1];
    m.HDButton->setSelected(true);
    // Each entry already carries the caller's callback; addButtons gives it a second target that
    // folds the menu.
    m.menu->addButtons(entries);
    return m;
}

void DefinitionMenu::choose(const kit::Control& sender) const {
    const auto* chosen = dynamic_cast<const kit::Button*>(&sender);
    // A default-constructed menu has null controls, and a sender that is not a button has no
    // title; both leave everything as it is.
    if (!chosen || !homeLabel || !HDButton || !SDButton) return;
    homeLabel->setText(chosen->titleForState(Normal).value_or(""));
    // Entries are told apart by address, not by title, so at most one of them ends up selected.
    HDButton->setSelected(chosen == HDButton.get());
    SDButton->setSelected(chosen == SDButton.get());
}

void LayoutNameButton(kit::Button& button, const std::string& title) {
    button.setTitle(title, Normal);
    double width = BaseUtil::returnSizeFromString(title, kit::Font::system(18), 200).width;
    if (width == 0) width = 200;
    // The image is pushed right by the width of the text: a title measuring 60 points gives a left
    // inset of 60, an empty one that measures 0 gives 200.
    button.setImageEdgeInsets(kit::EdgeInsets{0, width, 0, 0});
    button.setTitleEdgeInsets(kit::EdgeInsets{0, -16, 0, 0});
}
