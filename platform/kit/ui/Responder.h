#pragma once
// The responder chain. Touches a view does not handle, router events and
// first-responder requests travel from a view to its superview (or to the
// controller that took over its next responder), up to the window and the
// application. At the end of the chain an event is dropped.
//
// Router events (`routerEvent`) carry a name and a user-info map of arbitrary
// values (a message model, a cell, a URL); a class takes them by overriding
// routerEvent and not calling the base.

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/graphics/Geometry.h"

namespace kit {

class View;
class Window;

using RouterUserInfo = std::map<std::string, std::any>;

// A value of a router event's user info, or nullptr/empty when absent or of another type.
template <class T>
T routerInfoValue(const RouterUserInfo& info, const std::string& key, T fallback = T{}) {
    auto it = info.find(key);
    if (it == info.end()) return fallback;
    if (const T* v = std::any_cast<T>(&it->second)) return *v;
    return fallback;
}

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger. Locations are kept in window coordinates.
class Touch {
public:
    Touch(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow);

    TouchPhase phase() const { return phase_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    // In the coordinates of `view`; window coordinates when view is null.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // Used by the window while it delivers the touch.
    void moveTo(Point locationInWindow, TouchPhase phase, double timestamp);
    void setPhase(TouchPhase p) { phase_ = p; }
    void setTapCount(int n) { tapCount_ = n; }
    Point locationInWindow() const { return location_; }

private:
    std::weak_ptr<Window> window_;
    std::weak_ptr<View> view_;
    Point location_, previous_;
    TouchPhase phase_ = TouchPhase::Began;
    int tapCount_ = 1;
    double timestamp_ = 0;
};

using Touches = std::vector<std::shared_ptr<Touch>>;

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // Default: hand the touches to the next responder.
    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);

    // routerEventWithName:userInfo: hands the event to the next responder.
    virtual void routerEvent(const std::string& name, const RouterUserInfo& userInfo);

    // First responder. A responder that can become first responder does so in its window;
    // the previous one is asked to resign first and may refuse.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
    // Told by the window after the change (also when a resignation is forced).
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // A text input: while first responder, the keyboard shows unless an input view replaces it.
    virtual bool showsKeyboard() const { return false; }

    // Shown in place of the keyboard while this is first responder (built once per activation).
    virtual std::shared_ptr<View> inputView() { return nullptr; }
    virtual std::shared_ptr<View> inputAccessoryView() { return nullptr; }
};

}  // namespace kit
