/*
 * Builds a custom button whose grey pressed look is a one-point image used as its background.
 */
#include "platform/kit/ui/ChoiceButton.h"

#include "platform/kit/graphics/ImageContext.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"

namespace kit {

std::shared_ptr<Button> makeChoiceButton(const std::string& title, Color titleColor, const Font& font) {
    ImageContext pressed(Size{1, 1});
    pressed.painter().fillRect(Rect(0, 0, 1, 1), Color::white(0.85, 1));
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setTitle(title, ControlState::Normal);
    b->setTitleColor(titleColor, ControlState::Normal);
    b->titleLabel()->setFont(font);
    // With no Normal background to fall back on, nothing is painted behind the title at rest; when
    // pressed, the image is drawn across the whole bounds.
    b->setBackgroundImage(pressed.makeImage(), ControlState::Highlighted);
    return b;
}

}  // namespace kit
