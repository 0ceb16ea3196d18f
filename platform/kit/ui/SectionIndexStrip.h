#pragma once
// The side index of a table: short titles stacked in the middle of a narrow
// strip. A finger that touches a title, or runs over the strip, names that
// title; the table that owns the strip scrolls to the title's section.

#include <functional>
#include <string>
#include <vector>

#include "platform/kit/ui/View.h"

namespace kit {

class SectionIndexStrip : public View {
public:
    static constexpr double kLineHeight = 14;

    // onTouchTitle hears the position of each title a finger comes over.
    explicit SectionIndexStrip(std::function<void(int index)> onTouchTitle);

    void setTitles(const std::vector<std::string>& titles) { titles_ = titles; }
    const std::vector<std::string>& titles() const { return titles_; }
    void setTitleColor(Color c) { color_ = c; }
    // The strip is done with its owner: it names no more titles.
    void detach() { onTouchTitle_ = nullptr; }

    // The title at height y of a strip `height` high holding `count` titles, -1 for none.
    static int titleAt(double y, double height, size_t count);

    void draw(Painter& p, const Rect& rect) override;
    void touchesBegan(const Touches& t) override { touched(t); }
    void touchesMoved(const Touches& t) override { touched(t); }
    void touchesEnded(const Touches&) override {}
    void touchesCancelled(const Touches&) override {}

private:
    void touched(const Touches& touches);

    std::function<void(int)> onTouchTitle_;
    std::vector<std::string> titles_;
    Color color_;
};

}  // namespace kit
