/*
 * Follows one touch from begin to end or cancel with two flags: tracking_ marks a touch accepted
 * while enabled, and inside_ remembers the last side of the slop boundary, so enter and exit fire
 * only on a crossing. Each step updates the highlight before it sends its events, so actions see
 * the new state. Subclasses join in through the hooks, which run before the actions.
 */
#include "platform/kit/ui/Control.h"

#include <algorithm>

namespace kit {

namespace {
constexpr double kTouchSlop = 70;
}

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool e) {
    enabled_ = e;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::setSelected(bool s) {
    selected_ = s;
    setNeedsLayout();
    setNeedsDisplay();
}

void Control::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsLayout();
    setNeedsDisplay();
}

unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

Control::ActionId Control::addTarget(Action action, unsigned events) {
    const ActionId id = nextId_++;
    actions_.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeTarget(ActionId id) {
    std::erase_if(actions_, [&](const Entry& e) { return e.id == id; });
}

void Control::removeActions(unsigned events) {
    // Clears just these bits: an action registered for TouchDown|TouchUpInside still answers
    // TouchDown after TouchUpInside is removed. An entry goes once no bits are left.
    for (auto& e : actions_) e.events &= ~events;
    std::erase_if(actions_, [](const Entry& e) { return e.events == 0; });
}

size_t Control::actionCount(unsigned events) const {
    return size_t(std::count_if(actions_.begin(), actions_.end(), [&](const Entry& e) { return (e.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events) {
    auto keep = sharedView();  // an action may remove this control
    // Copy: an action may add or remove actions.
    auto entries = actions_;
    // An entry runs once per send even when several of its events match. One removed by an earlier
    // action in this round still runs, since the copy holds it.
    for (auto& e : entries)
        if ((e.events & events) && e.action) e.action(*this);
}

bool Control::isInsideTracking(Point local) const {
    // Negative insets grow the bounds, so a finger 60 points past an edge still counts as inside
    // and one at 80 does not.
    return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(local);
}

void Control::touchesBegan(const Touches& touches) {
    if (!enabled_ || touches.empty()) return;
    tracking_ = true;
    inside_ = true;
    setHighlighted(true);
    const Point p = touches.front()->locationInView(this);
    didTouchDown(p);
    unsigned events = ControlEvent::TouchDown;
    if (touches.front()->tapCount() > 1) events |= ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const Touches& touches) {
    if (!tracking_ || touches.empty()) return;
    const bool inside = isInsideTracking(touches.front()->locationInView(this));
    unsigned events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter and exit come in the same send as the drag event, as extra bits.
    if (inside && !inside_) events |= ControlEvent::TouchDragEnter;
    if (!inside && inside_) events |= ControlEvent::TouchDragExit;
    inside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const Touches& touches) {
    if (!tracking_ || touches.empty()) return;
    tracking_ = false;
    const Point p = touches.front()->locationInView(this);
    const bool inside = isInsideTracking(p);
    setHighlighted(false);
    // Before the actions, so that they read a value the hook has already changed.
    if (inside) didTouchUpInside(p);
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const Touches&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace kit
