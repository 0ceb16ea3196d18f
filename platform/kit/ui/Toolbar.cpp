/*
 * Turns a list of bar items into subviews and sets them out in one row. setItems makes the views,
 * while layoutSubviews walks the items again and asks them for their current views and widths. A
 * change reported by an item only marks the bar, so a new width takes effect at the next layout
 * pass.
 */
#include "platform/kit/ui/Toolbar.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarColors.h"

namespace kit {

namespace {
constexpr double kSlotGap = 8;
bool isSpace(const BarButtonItem& item, BarButtonSystemItem kind) { return item.isSystemItem() && item.systemItem() == kind; }
}  // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame) { setBarStyle(BarStyle::Default); }

void Toolbar::setBarStyle(BarStyle s) {
    barStyle_ = s;
    setBackgroundColor(s == BarStyle::Black ? Color::black().withAlpha(0.9) : bar::kBackground);
    setNeedsDisplay();
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
    for (auto& v : itemViews_) v->removeFromSuperview();
    itemViews_.clear();
    items_ = std::move(items);
    for (auto& item : items_) {
        if (!item) continue;
        item->setOnChange(weakCallback(*this, &Toolbar::setNeedsLayout));
        // Spaces get no view; they count only as slots in layoutSubviews.
        if (isSpace(*item, BarButtonSystemItem::FlexibleSpace) || isSpace(*item, BarButtonSystemItem::FixedSpace)) continue;
        auto v = item->makeView();
        if (v) {
            addSubview(v);
            itemViews_.push_back(v);
        }
    }
    setNeedsLayout();
}

void Toolbar::layoutSubviews() {
    const Rect b = bounds();
    struct Slot {
        std::shared_ptr<View> view;
        double width;
        bool flexible;
    };
    std::vector<Slot> slots;
    double used = 0;
    int flexible = 0;
    for (auto& item : items_) {
        if (!item) continue;
        if (isSpace(*item, BarButtonSystemItem::FlexibleSpace)) {
            slots.push_back({nullptr, 0, true});
            ++flexible;
            continue;
        }
        if (isSpace(*item, BarButtonSystemItem::FixedSpace)) {
            slots.push_back({nullptr, item->width(), false});
            used += item->width();
            continue;
        }
        auto v = item->view();
        if (!v) continue;
        // A custom view keeps its own frame's width; other views get their fitted width, rounded
        // up, plus 4. The item's width then acts as a minimum.
        double w = v == item->customView() ? v->frame().width() : std::ceil(v->sizeThatFits({0, 0}).width) + 4;
        w = std::max(w, item->width());
        slots.push_back({v, w, false});
        used += w;
    }
    // Spaces are slots too, so they have a gap on both sides. In a 320-point bar with a flexible
    // space and a 50-point button, used is 50 + 3 * 8 = 74, the space gets 246 and the button runs
    // from 262 to 312.
    used += kSlotGap * double(slots.size() + 1);
    const double share = flexible > 0 ? std::max(0.0, b.width() - used) / flexible : 0;
    double x = kSlotGap;
    for (auto& s : slots) {
        const double w = s.flexible ? share : s.width;
        if (s.view) {
            // A view with no height, or one as tall as the bar or taller, fills the bar; a lower
            // one is centred, so 30 points in a 44-point bar start at y = 7.
            const double h = s.view->frame().height() > 0 && s.view->frame().height() < b.height() ? s.view->frame().height()
                                                                                                 : b.height();
            s.view->setFrame(Rect(x, std::round((b.height() - h) / 2), w, h));
        }
        x += w + kSlotGap;
    }
}

void Toolbar::draw(Painter& p, const Rect& rect) {
    // The hairline along the top edge.
    p.fillRect(Rect(rect.minX(), 0, rect.width(), 0.5), bar::kHairline);
}

}  // namespace kit
