#pragma once
// The navigation-bar items the chat module's screens share.

#include <memory>
#include <string>

#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ViewController.h"

struct ChatBarItems {
    static constexpr const char* kBackImage = "Resource.bundle/images/Common/back.png";

    // A 44 x 44 button with the back arrow that pops the screen, animated; it
    // holds the screen weakly.
    static std::shared_ptr<kit::BarButtonItem> backItem(kit::ViewController& screen);
    // A 60 x 44 text button in the module's blue (white while pressed); the
    // caller adds its action.
    static std::shared_ptr<kit::Button> textButton(const std::string& title);
};
