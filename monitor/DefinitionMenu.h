#pragma once
// The controls the monitoring screens share around a picture: the definition
// menu ("高清" / "标清", a bubble menu that unfolds upwards from its face
// label) and the place-name button whose arrow stands right after its text.
// The choice of definition changes only what the menu shows.

#include <functional>
#include <memory>
#include <string>

#include "monitor/BubbleMenuButton.h"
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

// Sets the place text on the name button and puts its arrow after the text
// (measured in the system font of 18 within 200 points; 200 when it measures 0).
void LayoutNameButton(kit::Button& button, const std::string& title);
