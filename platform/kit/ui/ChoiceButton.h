#pragma once
// The buttons an alert and an action sheet offer: a title in its colour on
// nothing, grey while a finger holds it.

#include <memory>
#include <string>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Font.h"

namespace kit {

class Button;

inline constexpr double kChoiceButtonHeight = 44;

std::shared_ptr<Button> makeChoiceButton(const std::string& title, Color titleColor, const Font& font);

}  // namespace kit
