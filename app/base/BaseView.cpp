/*
 * Keeps the edited field of a form in view by working out content size, bottom inset and scroll
 * offset from a few stored values. The notification handlers store the keyboard's frame and
 * visibility; the geometry helpers read the frame, and the handlers apply the results inside an
 * animation timed like the keyboard's. Content size goes through applyContentSize, which also
 * redoes the inset while the keyboard is up. The inset saved on show is put back on hide, so the
 * two handlers work as a pair.
 */
#include "app/base/BaseView.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/Screen.h"

namespace {

const kit::Value* infoValue(const kit::Notification& n, const char* key) {
    auto it = n.userInfo.find(key);
    return it == n.userInfo.end() ? nullptr : &it->second;
}

// The keyboard's own animation: its curve as an integer, its duration in single precision.
void animateLikeKeyboard(const kit::Notification& n, std::function<void()> changes) {
    const kit::Value* curve = infoValue(n, kit::kKeyboardAnimationCurveUserInfoKey);
    const kit::Value* duration = infoValue(n, kit::kKeyboardAnimationDurationUserInfoKey);
    const float seconds = duration ? float(duration->asReal()) : 0.0f;
    kit::View::animate(seconds, 0, static_cast<kit::AnimationCurve>(curve ? curve->asInteger() : 0),
                       std::move(changes));
}

}  // namespace

BaseView::BaseView(const kit::Rect& frame) : kit::ScrollView(frame) { setup(); }

BaseView::~BaseView() { kit::NotificationCenter::defaultCenter().removeObserversOf(this); }

void BaseView::setup() {
    priorInsetSaved_ = false;
    // Going through setContentSize also records the size in originalContentSize_, which
    // applyContentSize reads again at later frame changes.
    if (contentSize() == kit::Size{}) setContentSize(bounds().size);
    auto& center = kit::NotificationCenter::defaultCenter();
    // The handlers capture plain `this`, so the destructor has to remove them before the object
    // goes.
    center.addObserverFor(this, kit::kKeyboardWillShowNotification,
                          [this](const kit::Notification& n) { keyboardWillShow(n); });
    center.addObserverFor(this, kit::kKeyboardWillHideNotification,
                          [this](const kit::Notification& n) { keyboardWillHide(n); });
    setBackgroundColor(kit::Color::white());
}

void BaseView::applyContentSize() {
    const kit::Rect f = frame();
    // The size asked for is left as it was, so growth can be undone: with 320 x 600 asked for, a
    // frame 700 high gives content 700 high, and shrinking the frame to 480 gives 600 again.
    kit::ScrollView::setContentSize(
        {std::max(originalContentSize_.width, f.width()), std::max(originalContentSize_.height, f.height())});
    if (keyboardVisible_) setContentInset(contentInsetForKeyboard());
}

void BaseView::setContentSize(kit::Size size) {
    originalContentSize_ = size;
    applyContentSize();
}

void BaseView::setFrame(const kit::Rect& frame) {
    kit::ScrollView::setFrame(frame);
    applyContentSize();
}

// A user may set another colour after making the form (the log-in form sets a
// clear one); the form is white again before it is ever shown, not one frame later.
void BaseView::willMoveToWindow(kit::Window* newWindow) {
    kit::ScrollView::willMoveToWindow(newWindow);
    if (newWindow) setBackgroundColor(kit::Color::white());
}

void BaseView::draw(kit::Painter& painter, const kit::Rect& rect) {
    kit::ScrollView::draw(painter, rect);
    const kit::Rect b = bounds();
    // This replaces originalContentSize_ too, so a size asked for earlier holds only until the
    // next draw.
    setContentSize({b.width(), b.height() + 1});
    setBackgroundColor(kit::Color::white());
}

// ---- touches: a tap outside the fields ends editing; a drag keeps its touches

void BaseView::touchesBegan(const kit::Touches& touches) {
    if (auto responder = findFirstResponderBeneathView(*this)) responder->resignFirstResponder();
    // The scroll view itself keeps touches; they go on up only when they are no drag.
    if (!isDragging()) kit::Responder::touchesBegan(touches);
}

void BaseView::touchesMoved(const kit::Touches& touches) {
    if (!isDragging()) kit::Responder::touchesMoved(touches);
}

void BaseView::touchesEnded(const kit::Touches& touches) {
    if (!isDragging()) kit::Responder::touchesEnded(touches);
}

// ---- geometry

std::shared_ptr<kit::View> BaseView::findFirstResponderBeneathView(const kit::View& view) {
    for (const auto& child : view.subviews()) {
        if (child->isFirstResponder()) return child;
        if (auto found = findFirstResponderBeneathView(*child)) return found;
    }
    return nullptr;
}

kit::Rect BaseView::keyboardRect() const {
    kit::Rect rect = convertRectFrom(keyboardRect_, nullptr);
    // A rect whose top converts to 0 is moved to the bottom of the screen: 216 high on a screen of
    // 568 gives a top of 352.
    if (rect.origin.y == 0) {
        const double screenHeight = convertRectFrom(kit::Screen::main().bounds(), nullptr).height();
        rect.origin = {0, screenHeight - rect.height()};
    }
    return rect;
}

kit::EdgeInsets BaseView::contentInsetForKeyboard() const {
    const kit::Rect kb = keyboardRect();
    const kit::Rect b = bounds();
    kit::EdgeInsets inset = contentInset();
    // This comes to the view's bottom edge minus the keyboard's top. With the view ending at 400
    // and a keyboard 216 high starting at 300, it is 216 - (516 - 400) = 100.
    inset.bottom = kb.height() - ((kb.minY() + kb.height()) - (b.minY() + b.height()));
    return inset;
}

double BaseView::idealOffsetForView(const kit::View& view, double space) const {
    const double contentHeight = contentSize().height;
    const kit::Rect field = view.convertRect(view.bounds(), this);
    double offset = field.minY();
    // With content 600 high and 200 of space, a field 40 high at 300 gives 300 - 80 = 220, with
    // equal room above and below it. At 500 this first branch gives 400, the last offset that
    // still fills the space; at 30 the sum is -50, which becomes 0.
    if (contentHeight - offset < space) {
        offset = contentHeight - space;
    } else {
        if (field.height() < space) offset -= std::floor((space - field.height()) / 2);
        if (offset + space > contentHeight) offset = contentHeight - space;
    }
    return std::max(offset, 0.0);
}

void BaseView::adjustOffsetIfNeeded() {
    if (!keyboardVisible_) return;
    auto responder = findFirstResponderBeneathView(*this);
    if (!responder) return;
    const kit::EdgeInsets inset = contentInset();
    const double space = bounds().height() - inset.top - inset.bottom;
    setContentOffset({0, idealOffsetForView(*responder, space)}, true);
}

// ---- keyboard

void BaseView::keyboardWillShow(const kit::Notification& notification) {
    // Stored before the search for a field, so that adjustOffsetIfNeeded can still serve a field
    // that becomes active later, with the keyboard already up.
    keyboardRect_ = kit::rectFromValue(infoValue(notification, kit::kKeyboardFrameEndUserInfoKey));
    keyboardVisible_ = true;
    auto responder = findFirstResponderBeneathView(*this);
    if (!responder) return;
    if (!priorInsetSaved_) {
        priorInset_ = contentInset();
        priorInsetSaved_ = true;
    }
    auto keep = sharedView();
    animateLikeKeyboard(notification, [this, responder] {
        setContentInset(contentInsetForKeyboard());
        // bounds().minY() is the scroll offset, so both terms are in content coordinates: a
        // keyboard top at 350 with an offset of 50 leaves 300.
        const double space = keyboardRect().minY() - bounds().minY();
        setContentOffset({contentOffset().x, idealOffsetForView(*responder, space)}, true);
    });
}

void BaseView::keyboardWillHide(const kit::Notification& notification) {
    keyboardRect_ = kit::Rect();
    keyboardVisible_ = false;
    auto keep = sharedView();
    animateLikeKeyboard(notification, [this] {
        setContentInset(priorInset_);
        priorInsetSaved_ = false;
        // Scrolled for the keyboard past what the content now allows: settle back,
        // as the scroll view would at the next touch, so the form does not stay raised.
        const kit::Point max = maximumContentOffset();
        if (contentOffset().y > max.y) setContentOffset({contentOffset().x, max.y}, true);
    });
}
