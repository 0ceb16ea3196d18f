/*
 * Keeps a row of equal-width titled segments with at most one selected, draws them, and turns a
 * tap into a selection and a ValueChanged event. Drawing and hit testing both divide the width by
 * the number of items. Selection from code sends no event.
 */
#include "platform/kit/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/graphics/TextLayout.h"

namespace kit {

SegmentedControl::SegmentedControl(std::vector<std::string> items, const Rect& frame)
    : Control(frame), items_(std::move(items)) {}

std::string SegmentedControl::titleForSegment(int index) const {
    return index >= 0 && index < numberOfSegments() ? items_[size_t(index)] : std::string();
}

void SegmentedControl::setTitle(const std::string& title, int index) {
    if (index >= 0 && index < numberOfSegments()) items_[size_t(index)] = title;
    setNeedsDisplay();
}

void SegmentedControl::insertSegment(const std::string& title, int index) {
    const int at = std::clamp(index, 0, numberOfSegments());
    items_.insert(items_.begin() + at, title);
    // Keeps the same title selected: with segment 1 selected, inserting at 0 or 1 moves the
    // selection to 2, while inserting at 2 leaves it.
    if (selected_ >= at) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    items_.clear();
    selected_ = kNoSegment;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    selected_ = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
    setNeedsDisplay();
}

int SegmentedControl::segmentAt(Point p) const {
    if (items_.empty() || !bounds().contains(p)) return kNoSegment;
    const double w = bounds().width() / double(items_.size());
    // With 3 segments over 300 points, x = 250 gives 2. The clamp keeps rounding at the right edge
    // from passing the last segment.
    return std::clamp(int((p.x - bounds().minX()) / w), 0, numberOfSegments() - 1);
}

void SegmentedControl::didTouchUpInside(Point location) {
    const int index = segmentAt(location);
    if (index == kNoSegment) return;
    // Tapping the selected segment again sends nothing, except in momentary mode, where each tap
    // on a segment counts.
    const bool changed = index != selected_ || momentary_;
    selected_ = momentary_ ? kNoSegment : index;
    setNeedsDisplay();
    if (changed) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

Size SegmentedControl::sizeThatFits(Size) const {
    double widest = 0;
    for (const auto& t : items_) widest = std::max(widest, Font::system(13).measure(t).width);
    // A widest title of 41.2 among three gives 61.2 * 3 = 183.6, rounded up to 184. An empty
    // control is sized as one segment.
    return {std::ceil((widest + 20) * double(std::max<size_t>(1, items_.size()))), 29};
}

void SegmentedControl::draw(Painter& p, const Rect&) {
    // The half-point inset keeps the one-point outline within the bounds.
    const Rect b = bounds().insetBy(0.5, 0.5);
    if (b.isNull() || items_.empty()) return;
    const Color tint = tintColor();
    const double w = b.width() / double(items_.size());
    p.save();
    p.clipTo(Path::roundedRect(b, 4));
    for (size_t i = 0; i < items_.size(); ++i) {
        const Rect seg(b.minX() + w * double(i), b.minY(), w, b.height());
        const bool on = int(i) == selected_;
        if (on) p.fillRect(seg, tint);
        if (i > 0) p.fillRect(Rect(seg.minX() - 0.5, seg.minY(), 1, seg.height()), tint);
        TextStyle style;
        style.font = Font::system(13);
        // The selected title sits on the tint: white on a dark tint, dark on a light one.
        style.color = on ? tint.contrastingText() : tint;
        style.alignment = TextAlignment::Center;
        p.drawText(items_[i], seg.insetBy(4, 0), style, true);
    }
    // The clip ends before the outline is stroked, or it would cut off the outline's outer half.
    p.restore();
    p.strokePath(Path::roundedRect(b, 4), tint, 1);
}

}  // namespace kit
