#pragma once
// A bar of buttons, as shown above a picker used as an input view. Items sit
// left to right with 8-point gaps; flexible spaces share what is left, fixed
// spaces take their width.

#include <memory>
#include <vector>

#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/View.h"

namespace kit {

enum class BarStyle { Default = 0, Black = 1 };

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;

    explicit Toolbar(const Rect& frame = Rect(0, 0, 320, kHeight));

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s);
    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);

    Size sizeThatFits(Size size) const override { return {size.width, kHeight}; }
    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& rect) override;

private:
    BarStyle barStyle_ = BarStyle::Default;
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<View>> itemViews_;
};

}  // namespace kit
