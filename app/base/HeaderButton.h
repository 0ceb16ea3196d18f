#pragma once
// A tab-like button: white, bold title of 16, a 2-point underline (tag 108)
// that shows only while the button is selected, and a faint 1-point line under
// it at all times. Both lines are 160 points wide whatever the button's width.

#include "platform/kit/ui/Button.h"

class HeaderButton : public kit::Button {
public:
    static constexpr int kUnderlineTag = 108;

    explicit HeaderButton(const kit::Rect& frame = kit::Rect());

    void setSelected(bool selected) override;
};
