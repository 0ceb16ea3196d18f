#pragma once
// A rectangle in a retained tree of views.
//
// Geometry: a view has a centre (in its superview's coordinates), bounds (its
// own coordinate space; the origin is the scroll offset) and a transform about
// the centre; the frame is derived from the three. A superview owns its
// subviews; a subview points back at it without owning it (the superview
// clears that pointer when it lets a subview go or dies), so views may build
// their subviews in their constructors.
//
// Hit testing skips hidden views, views with alpha under 0.01 and views that
// do not take user interaction, and prefers later (front) subviews. Layout is
// lazy: setNeedsLayout marks a view, layoutIfNeeded (called by the window
// before delivering touches and by the renderer before painting) runs
// layoutSubviews. Everything here runs on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Painter.h"
#include "platform/kit/ui/Layer.h"
#include "platform/kit/ui/Responder.h"

namespace kit {

class GestureRecognizer;
class Window;

enum class ContentMode {
    ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center,
    Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight
};

namespace Autoresizing {
constexpr unsigned None = 0, FlexibleLeftMargin = 1, FlexibleWidth = 2, FlexibleRightMargin = 4,
                   FlexibleTopMargin = 8, FlexibleHeight = 16, FlexibleBottomMargin = 32;
}

// Animation curves as the phone numbers them (keyboard notifications carry these).
enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

class View : public Responder {
public:
    explicit View(const Rect& frame = Rect());
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(weak_from_this().lock()); }

    // ---- geometry
    Rect frame() const;
    // Virtual so a control of fixed size (a switch) can keep its size.
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point c) { center_ = c; }
    AffineTransform transform() const { return transform_; }
    void setTransform(const AffineTransform& t) { transform_ = t; }

    // Points and rectangles between this view and another of the same window; a null view
    // means the window (the root of the tree).
    Point convertPoint(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;
    Point convertPointToWindow(Point p) const;
    Point convertPointFromWindow(Point p) const;

    // ---- appearance
    double alpha() const { return alpha_; }
    void setAlpha(double a) { alpha_ = a; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c) { backgroundColor_ = c; }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool c) { layer_.setMasksToBounds(c); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    Color tintColor() const;  // inherited from the superview when not set
    void setTintColor(Color c) { tintColor_ = c; hasTint_ = true; }
    bool hasOwnTintColor() const { return hasTint_; }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // ---- identity
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string s) { accessibilityLabel_ = std::move(s); }

    // ---- hierarchy
    std::shared_ptr<View> superview() const;
    View* superviewPtr() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // The window this view is in, if any.
    Window* window() const;
    std::shared_ptr<Window> sharedWindow() const;

    // Hooks for subclasses.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // ---- layout
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view (when marked) and then its subviews, depth first.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // Default: the current size, as a plain view has no content to fit.
    virtual Size sizeThatFits(Size /*size*/) const { return bounds_.size; }
    // Resizes to sizeThatFits(current size), keeping the frame's origin.
    void sizeToFit();

    // ---- drawing
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    // drawRect: paints the view's own content in its bounds' coordinates, over the background.
    virtual void draw(Painter& painter, const Rect& rect);

    // ---- events
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    // The frontmost descendant (or this view) that takes a touch at p (in this view's coordinates).
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const { return bounds_.contains(p); }
    // Whether this view may take touches at all (visible, opaque enough, interactive).
    bool takesTouches() const { return !hidden_ && alpha_ >= 0.01 && userInteractionEnabled_; }

    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // The superview, unless a controller took over (a view controller sets itself as the
    // next responder of its root view).
    std::shared_ptr<Responder> nextResponder() const override;
    void setNextResponderOverride(std::weak_ptr<Responder> responder) { nextOverride_ = std::move(responder); }

    // First responder within the window.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    // Resigns the first responder among this view and its descendants (endEditing:).
    bool endEditing(bool force);

    // ---- animation (values take effect at once; completion runs on the main loop after the duration)
    static void animate(double duration, std::function<void()> animations,
                        std::function<void(bool)> completion = nullptr);
    static void animate(double duration, double delay, AnimationCurve curve, std::function<void()> animations,
                        std::function<void(bool)> completion = nullptr);

protected:
    // Called when the bounds' size changes (after the subviews were autoresized).
    virtual void boundsSizeChanged(Size /*old*/) {}

private:
    void autoresizeSubviews(Size oldSize);
    void detachFromSuperview();
    void notifyWindowChange(Window* oldWindow, Window* newWindow);
    Window* rootWindow() const;

    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::weak_ptr<Responder> nextOverride_;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    Color backgroundColor_ = Color::clear();
    Color tintColor_;
    bool hasTint_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    Layer layer_;
    int tag_ = 0;
    std::string accessibilityLabel_;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
};

}  // namespace kit
