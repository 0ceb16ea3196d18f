#pragma once
// Gesture recognizers: tap, long press, swipe and pan.
//
// A recognizer is attached to a view and sees every touch that starts on that
// view or on one of its descendants, before the touched view does. When it
// recognizes (and cancelsTouchesInView, the default) the touched view's touch
// is cancelled instead of ended. Its delegate may refuse a touch or the start
// of the gesture. A tap on a control (a button, a switch) belongs to the
// control: a tap recognizer of an ancestor does not see it.
//
// Actions are plain functions called with the recognizer, on the main thread.
// A long press starts after its minimum duration on the main loop's clock.

#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Responder.h"

namespace kit {

class View;
class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
// Discrete gestures report Recognized, which is Ended.
constexpr GestureState GestureRecognized = GestureState::Ended;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = nullptr);
    virtual ~GestureRecognizer();

    void addTarget(Action action) { actions_.push_back(std::move(action)); }
    void removeAllTargets() { actions_.clear(); }

    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    // Held weakly, as every delegate.
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }

    // Where the (last) touch is, in the view's coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    int numberOfTouches() const { return touch_ ? 1 : 0; }
    // Taps belong to a touched control rather than to this recognizer of an ancestor.
    virtual bool yieldsToControls() const { return false; }
    // While true the window holds the touched view's touchesBegan back (see Window).
    virtual bool delaysTouchesBegan() const { return false; }

    // Window side: one touch at a time.
    void touchesBegan(const std::shared_ptr<Touch>& touch);
    void touchesMoved(const std::shared_ptr<Touch>& touch);
    void touchesEnded(const std::shared_ptr<Touch>& touch);
    void touchesCancelled(const std::shared_ptr<Touch>& touch);
    bool hasRecognized() const { return recognized_; }
    // Called after a state change that happens outside touch delivery (a long press's timer).
    void setOnRecognized(std::function<void()> fn) { onRecognized_ = std::move(fn); }
    // Back to Possible after a gesture has ended, failed or been cancelled.
    void reset();

    // View side.
    void attachTo(View* view) { view_ = view; }

protected:
    virtual void began(const Touch&) {}
    virtual void moved(const Touch&) {}
    virtual void ended(const Touch&) {}
    virtual void cancelled(const Touch&) {}
    // Moves to the state (asking the delegate before Began/Recognized) and fires the actions.
    void transition(GestureState s);
    const std::shared_ptr<Touch>& touch() const { return touch_; }
    Point startInWindow() const { return start_; }
    void recognizedOutsideDelivery();

private:
    View* view_ = nullptr;
    std::vector<Action> actions_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool recognized_ = false;
    std::shared_ptr<Touch> touch_;
    Point start_;
    Point lastLocation_;
    std::function<void()> onRecognized_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    bool yieldsToControls() const override { return true; }

protected:
    void moved(const Touch& t) override;
    void ended(const Touch& t) override;

private:
    int taps_ = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration() const { return minimum_; }
    void setMinimumPressDuration(double s) { minimum_ = s; }
    double allowableMovement() const { return allowable_; }
    void setAllowableMovement(double m) { allowable_ = m; }

protected:
    void began(const Touch& t) override;
    void moved(const Touch& t) override;
    void ended(const Touch& t) override;
    void cancelled(const Touch& t) override;

private:
    double minimum_ = 0.5;
    double allowable_ = 10;
    CancelToken timer_;
};

// Directions as the phone numbers them.
namespace SwipeDirection {
constexpr unsigned Right = 1, Left = 2, Up = 4, Down = 8;
}

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    static constexpr double kMinimumDistance = 30;

protected:
    void ended(const Touch& t) override;

private:
    unsigned direction_ = SwipeDirection::Right;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // The movement since the pan began (or since the last setTranslation), in view's coordinates.
    Point translationInView(const View* view) const;
    void setTranslation(Point t, const View* view);
    static constexpr double kStartDistance = 10;

protected:
    void moved(const Touch& t) override;
    void ended(const Touch& t) override;
    void cancelled(const Touch& t) override;

private:
    Point origin_;  // window coordinates the translation is measured from
};

}  // namespace kit
