#pragma once
// The footer of the chat module's settings pages: 80 points high, clear, a
// light-grey hairline across the top from x = 10, and one wide button with a
// white title at (40, 20), 40 points high, 40 points in from each side.

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/ui/View.h"

struct SettingsFooter {
    static constexpr double kHeight = 80;
    // The button carries `title` as its title; a touch up inside calls `action`.
    static std::shared_ptr<kit::View> make(double width, const std::string& title, kit::Color background,
                                           std::function<void()> action);
};
