/*
 * Each default handler passes its event one hop along nextResponder(), so an override ends the
 * trip by not calling the base. Touch stores window points and converts them on request, so one
 * touch can serve views with different coordinates.
 */
#include "platform/kit/ui/Responder.h"

#include "platform/kit/ui/View.h"
#include "platform/kit/ui/Window.h"

namespace kit {

// Both locations start equal, so a touch that has not moved yet shows no displacement.
Touch::Touch(std::shared_ptr<Window> window, std::shared_ptr<View> view, Point locationInWindow)
    : window_(window), view_(view), location_(locationInWindow), previous_(locationInWindow) {}

Point Touch::locationInView(const View* view) const {
    if (!view) return location_;
    return view->convertPointFromWindow(location_);
}

Point Touch::previousLocationInView(const View* view) const {
    if (!view) return previous_;
    return view->convertPointFromWindow(previous_);
}

void Touch::moveTo(Point locationInWindow, TouchPhase phase, double timestamp) {
    // Save the old location before overwriting it: moving to x 10, then 15, leaves previous_ at
    // 10.
    previous_ = location_;
    location_ = locationInWindow;
    phase_ = phase;
    timestamp_ = timestamp;
}

void Responder::touchesBegan(const Touches& touches) {
    if (auto next = nextResponder()) next->touchesBegan(touches);
}

void Responder::touchesMoved(const Touches& touches) {
    if (auto next = nextResponder()) next->touchesMoved(touches);
}

void Responder::touchesEnded(const Touches& touches) {
    if (auto next = nextResponder()) next->touchesEnded(touches);
}

void Responder::touchesCancelled(const Touches& touches) {
    if (auto next = nextResponder()) next->touchesCancelled(touches);
}

void Responder::routerEvent(const std::string& name, const RouterUserInfo& userInfo) {
    if (auto next = nextResponder()) next->routerEvent(name, userInfo);
}

}  // namespace kit
