#pragma once
// A view that turns touches into control events and sends them to the actions
// registered for them (target-action). Tracking: a touch that starts on an
// enabled control highlights it and sends touch-down; moving out of the
// control's bounds grown by 70 points (the phone's slop) unhighlights it
// (drag-exit), back in re-highlights it (drag-enter); the touch ends with
// touch-up-inside or touch-up-outside, or touch-cancel when a gesture took it.

#include <functional>
#include <vector>

#include "platform/kit/ui/View.h"

namespace kit {

namespace ControlEvent {
constexpr unsigned TouchDown = 1u << 0, TouchDownRepeat = 1u << 1, TouchDragInside = 1u << 2,
                   TouchDragOutside = 1u << 3, TouchDragEnter = 1u << 4, TouchDragExit = 1u << 5,
                   TouchUpInside = 1u << 6, TouchUpOutside = 1u << 7, TouchCancel = 1u << 8,
                   ValueChanged = 1u << 12, EditingDidBegin = 1u << 16, EditingChanged = 1u << 17,
                   EditingDidEnd = 1u << 18, EditingDidEndOnExit = 1u << 19, AllTouchEvents = 0xFFFu,
                   AllEditingEvents = 0xF0000u, AllEvents = 0xFFFFFFFFu;
}

namespace ControlState {
constexpr unsigned Normal = 0, Highlighted = 1u << 0, Disabled = 1u << 1, Selected = 1u << 2;
}

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using ActionId = unsigned;

    explicit Control(const Rect& frame = Rect());

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    bool isTracking() const { return tracking_; }
    // Normal, or a combination of Highlighted, Disabled and Selected.
    unsigned state() const;

    ActionId addTarget(Action action, unsigned events);
    void removeTarget(ActionId id);
    void removeActions(unsigned events);
    // How many actions answer any of these events.
    size_t actionCount(unsigned events) const;
    void sendActionsForControlEvents(unsigned events);

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

protected:
    // Hooks for controls that act on a completed tap (a switch flips, a segment is chosen).
    virtual void didTouchUpInside(Point /*location*/) {}
    virtual void didTouchDown(Point /*location*/) {}
    bool isInsideTracking(Point local) const;

private:
    struct Entry {
        ActionId id;
        unsigned events;
        Action action;
    };
    std::vector<Entry> actions_;
    ActionId nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool inside_ = false;
};

}  // namespace kit
