#pragma once
// The controls the monitoring screens share around a picture: the definition
// menu ("高清" / "标清", a bubble menu that unfolds upwards from its face
// label), the place-name button whose arrow stands right after its text, and
// the buttons of the command rows.
// The choice of definition changes only what the menu shows.

#include <functional>
#include <memory>
#include <string>

#include "monitor/screens/BubbleMenuButton.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"

struct DefinitionMenu {
    std::shared_ptr<BubbleMenuButton> menu;
    std::shared_ptr<kit::Label> homeLabel;
    std::shared_ptr<kit::Button> HDButton;
    std::shared_ptr<kit::Button> SDButton;

    // The menu at `frame`, opening upwards with a spacing of 5, "高清" chosen;
    // each entry calls `choose` on touch-up-inside.
    static DefinitionMenu make(const kit::Rect& frame, std::function<void(kit::Control&)> choose);
    // The face takes the chosen entry's title; that entry alone is selected.
    void choose(const kit::Control& sender) const;
};

// A button of the screens' command rows: a white title of 14 points, orange while selected.
template <class B = kit::Button>
std::shared_ptr<B> CommandButton(const kit::Rect& frame, const std::string& title) {
    auto b = std::make_shared<B>(frame);
    b->setTitle(title, kit::ControlState::Normal);
    b->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    b->setTitleColor(kit::Color::rgb255(255, 59, 0), kit::ControlState::Selected);
    b->titleLabel()->setFont(kit::Font::system(14));
    return b;
}

// Sets the place text on the name button and puts its arrow after the text
// (measured in the system font of 18 within 200 points; 200 when it measures 0).
void LayoutNameButton(kit::Button& button, const std::string& title);
