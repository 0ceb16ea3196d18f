#pragma once
// The search field above the chat module's lists: the bar's own background is
// gone, the field is a plain white rounded box inset by 8 points, and the
// cancel button can be renamed. Every list searches under the placeholder
// "搜索"; colour and frame are the owning screen's.

#include <string>

#include "platform/kit/ui/SearchBar.h"

class EMSearchBar : public kit::SearchBar {
public:
    static constexpr const char* kPlaceholder = "搜索";
    static constexpr double kFieldInset = 8;
    static constexpr double kFieldCornerRadius = 6;

    explicit EMSearchBar(const kit::Rect& frame = kit::Rect(0, 0, 320, kHeight));

    // Renames the cancel button (the bar's direct button subview); does nothing
    // when the bar has none yet.
    void setCancelButtonTitle(const std::string& title);
};
