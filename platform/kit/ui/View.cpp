/*
 * Keeps a tree of views consistent while it is moved, resized, laid out and touched. Geometry is
 * stored as centre, bounds and transform, and the frame and the point conversions are worked out
 * from these on demand. Changes of parent go through insertSubview or removeFromSuperview, which
 * run the hooks around the relinking and tell the old window which views left. The window is not
 * cached but found by walking up to the root, so the order in which links and hooks change decides
 * what a hook sees. First responder requests are passed on to that window.
 */
#include "platform/kit/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/Window.h"

namespace kit {

View::View(const Rect& frame) { setFrame(frame); }

// Subviews and recognizers are shared and may outlive this view, so their plain pointers back to
// it are cleared here; otherwise they would dangle.
View::~View() {
    for (auto& sub : subviews_) sub->superview_ = nullptr;
    for (auto& r : recognizers_) r->attachTo(nullptr);
}

// ---- geometry

Rect View::frame() const {
    // The bounds' origin plays no part here, so scrolling a view does not move its frame.
    const Rect local(center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2, bounds_.size.width,
                     bounds_.size.height);
    if (transform_.isIdentity()) return local;
    // The transform acts about the centre.
    const AffineTransform about =
        AffineTransform::translation(-center_.x, -center_.y).concat(transform_).concat(AffineTransform::translation(center_.x, center_.y));
    return about.apply(local);
}

void View::setFrame(const Rect& frame) {
    const Rect f = frame.isNull() ? Rect() : frame.standardized();
    // The centre is set before the bounds, so boundsSizeChanged already sees the new position.
    // Passing on the existing bounds origin keeps the scroll offset.
    center_ = {f.midX(), f.midY()};
    if (transform_.isIdentity()) {
        setBounds(Rect(bounds_.origin, f.size));
    } else {
        // With a transform the frame is a derived box; keep the untransformed size in step with it.
        const AffineTransform inv = transform_.inverted();
        // Under a scale of 2, a frame of 100 by 40 gives bounds of 50 by 20. A mirroring or
        // turning transform can make the result negative, hence the absolute values below.
        const Size s = inv.apply(f.size);
        setBounds(Rect(bounds_.origin, Size{std::fabs(s.width), std::fabs(s.height)}));
    }
}

void View::setBounds(const Rect& b) {
    const Size old = bounds_.size;
    bounds_ = b;
    // Moving only the origin, as scrolling does, marks nothing and calls no hook. The new bounds
    // must be stored before this point because autoresizeSubviews reads the new size from them.
    if (old != b.size) {
        needsLayout_ = true;
        needsDisplay_ = true;
        if (autoresizesSubviews_) autoresizeSubviews(old);
        boundsSizeChanged(old);
    }
}

void View::autoresizeSubviews(Size oldSize) {
    const double dw = bounds_.size.width - oldSize.width, dh = bounds_.size.height - oldSize.height;
    for (auto& sub : subviews_) {
        const unsigned m = sub->autoresizingMask_;
        if (m == Autoresizing::None) continue;
        Rect f = sub->frame();
        // Spread the change over the flexible parts, in proportion to their sizes.
        auto share = [](double delta, bool flexA, double a, bool flexB, double b, bool flexC, double c,
                        double& outA, double& outB) {
            // With a superview growing from 100 to 120 and a subview at x 10, width 60, whose
            // width and right margin flex, the total is 60 + 30 = 90. The width takes 20 * 60 /
            // 90, about 13.3, and the right margin the other 6.7. That last share is not returned,
            // as it follows from the other two.
            const double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
            const int count = int(flexA) + int(flexB) + int(flexC);
            auto part = [&](bool flex, double v) {
                if (!flex) return 0.0;
                // Flexible parts that add up to zero have no proportions, so they split the change
                // evenly. The count is at least 1 here, because a fixed part has already returned.
                return total > 0 ? delta * v / total : delta / count;
            };
            outA = part(flexA, a);
            outB = part(flexB, b);
        };
        double dLeft = 0, dWidth = 0, dTop = 0, dHeight = 0;
        // The far margins are measured against the old size, since the subview's frame still
        // belongs to the old layout.
        const double right = oldSize.width - f.maxX(), bottom = oldSize.height - f.maxY();
        share(dw, m & Autoresizing::FlexibleLeftMargin, f.minX(), m & Autoresizing::FlexibleWidth, f.width(),
              m & Autoresizing::FlexibleRightMargin, right, dLeft, dWidth);
        share(dh, m & Autoresizing::FlexibleTopMargin, f.minY(), m & Autoresizing::FlexibleHeight, f.height(),
              m & Autoresizing::FlexibleBottomMargin, bottom, dTop, dHeight);
        f.origin.x += dLeft;
        f.origin.y += dTop;
        f.size.width += dWidth;
        f.size.height += dHeight;
        sub->setFrame(f);
    }
}

// Climbs to the root, applying one view's geometry per step. In a view of 320 by 480 centred at
// (160, 240) and scrolled to y = 100, the point (10, 120) becomes (-150, -220) from the middle and
// then (10, 20) in the superview. If the root is not a window, the result stays in the space the
// root's frame is given in.
Point View::convertPointToWindow(Point p) const {
    const View* v = this;
    while (v) {
        // Bounds space -> superview space: about the bounds' middle, through the transform, to the centre.
        const Point rel{p.x - (v->bounds_.origin.x + v->bounds_.size.width / 2),
                        p.y - (v->bounds_.origin.y + v->bounds_.size.height / 2)};
        const Point t = v->transform_.apply(rel);
        p = {t.x + v->center_.x, t.y + v->center_.y};
        if (!v->superview_) {
            // The root's frame places it in window (screen) space; a window's own bounds are that space.
            if (dynamic_cast<const Window*>(v)) {
                const Rect f = v->frame();
                p = {p.x - f.minX(), p.y - f.minY()};
            }
            break;
        }
        v = v->superview_;
    }
    return p;
}

Point View::convertPointFromWindow(Point p) const {
    // The inverse of convertPointToWindow has to start at the root, so the path is gathered going
    // up and then walked backwards. The window's frame origin, subtracted last on the way up, is
    // added back first.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    const View* root = chain.back();
    if (dynamic_cast<const Window*>(root)) {
        const Rect f = root->frame();
        p = {p.x + f.minX(), p.y + f.minY()};
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        const Point rel{p.x - v->center_.x, p.y - v->center_.y};
        const Point t = v->transform_.inverted().apply(rel);
        p = {t.x + v->bounds_.origin.x + v->bounds_.size.width / 2, t.y + v->bounds_.origin.y + v->bounds_.size.height / 2};
    }
    return p;
}

Point View::convertPoint(Point p, const View* to) const {
    // Both views are related through the root, so the result means something only when they share
    // a tree.
    const Point w = convertPointToWindow(p);
    return to ? to->convertPointFromWindow(w) : w;
}

Point View::convertPointFrom(Point p, const View* from) const {
    const Point w = from ? from->convertPointToWindow(p) : p;
    return convertPointFromWindow(w);
}

namespace {
// Maps the four corners and returns the upright box around them, so under a rotation the result
// can be larger than the shape itself. A quarter turn makes a 100 by 40 rectangle 40 by 100. A
// null rectangle passes through unchanged.
template <class F>
Rect mapCorners(const Rect& r, F&& map) {
    if (r.isNull()) return r;
    const Rect s = r.standardized();
    const Point c[4] = {map(Point{s.minX(), s.minY()}), map(Point{s.maxX(), s.minY()}), map(Point{s.minX(), s.maxY()}),
                        map(Point{s.maxX(), s.maxY()})};
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& q : c) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

Rect View::convertRect(const Rect& r, const View* to) const {
    return mapCorners(r, [&](Point p) { return convertPoint(p, to); });
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
    return mapCorners(r, [&](Point p) { return convertPointFrom(p, from); });
}

// ---- appearance and identity

Color View::tintColor() const {
    // The nearest tint going upwards wins. Nothing is cached, so a new tint on an ancestor shows
    // in its descendants at the next call.
    for (const View* v = this; v; v = v->superview_)
        if (v->hasTint_) return v->tintColor_;
    return Color::rgb255(0, 122, 255);
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Tags start at 0, so a search for 0 returns this view itself unless its tag was set.
    if (tag_ == tag) return sharedView();
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// ---- hierarchy

std::shared_ptr<View> View::superview() const { return superview_ ? superview_->sharedView() : nullptr; }

Window* View::rootWindow() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

Window* View::window() const { return rootWindow(); }

std::shared_ptr<Window> View::sharedWindow() const {
    Window* w = rootWindow();
    return w ? std::static_pointer_cast<Window>(w->sharedView()) : nullptr;
}

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    // Refuses a null view, the view itself and any of its ancestors; an ancestor would close a
    // loop that the upward walks could not leave.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // Read before any relinking, as window() follows the superview links.
    Window* oldWindow = view->window();
    if (view->superview_ == this) {
        // Moving within the same superview only reorders.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const size_t from = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index refers to the list before the removal. Moving A in [A, B, C] to index 2 leaves
        // [B, C] and inserts at 1, which puts A just before C as asked.
        if (index > from) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        return;
    }
    // The "will" hooks run while the view still hangs in its old place, and the "did" hooks after
    // it is linked in here. The view parameter keeps it alive while the old superview drops its
    // pointer.
    view->willMoveToSuperview(this);
    Window* newWindow = window();
    if (oldWindow != newWindow) view->willMoveToWindow(newWindow);
    if (view->superview_) view->detachFromSuperview();
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    view->superview_ = this;
    view->needsLayout_ = true;
    needsLayout_ = true;
    if (oldWindow != newWindow) view->notifyWindowChange(oldWindow, newWindow);
    view->didMoveToSuperview();
    didAddSubview(view.get());
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    // An unknown sibling gives the end of the list, so the view then goes in front.
    insertSubview(std::move(view), size_t(it - subviews_.begin()));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == sibling; });
    insertSubview(std::move(view), it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    // The list is ordered back to front, so the end is the frontmost place. The copy holds the
    // view while its entry is erased.
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
}

void View::sendSubviewToBack(const View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
}

// Only unlinks and tells the parent; the callers run the window and superview hooks. They must
// hold a reference to the view if they use it afterwards.
void View::detachFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    parent->willRemoveSubview(this);
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(), [&](const auto& v) { return v.get() == this; });
    superview_ = nullptr;
    if (it != parent->subviews_.end()) parent->subviews_.erase(it);  // may release this view: nothing after
}

void View::removeFromSuperview() {
    if (!superview_) return;
    auto keep = sharedView();  // stay alive through the hooks
    // The window has to be remembered here, because after detaching window() returns null. A view
    // outside any window gets only the superview hooks.
    Window* oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) willMoveToWindow(nullptr);
    detachFromSuperview();
    if (oldWindow) notifyWindowChange(oldWindow, nullptr);
    didMoveToSuperview();
}

// Runs after the links have changed, so window() already gives the new window, even in the
// descendants' willMoveToWindow. Descendants get didMoveToWindow before this view does.
void View::notifyWindowChange(Window* oldWindow, Window* newWindow) {
    if (oldWindow) oldWindow->viewLeft(this);
    for (auto& sub : subviews_) {
        sub->willMoveToWindow(newWindow);
        sub->notifyWindowChange(oldWindow, newWindow);
    }
    didMoveToWindow();
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// ---- layout and drawing

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the call, so that a setNeedsLayout made during layoutSubviews is kept for
        // the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    if (subviews_.empty()) return;
    // Copy: layout may add or remove subviews. Into vectors kept per depth of the walk, so that
    // laying out a tree again (every scroll step) allocates nothing.
    thread_local std::vector<std::vector<std::shared_ptr<View>>> kept;
    thread_local size_t depth = 0;
    if (kept.size() <= depth) kept.resize(depth + 1);
    // By index: a deeper walk may grow the outer vector.
    const size_t mine = depth;
    kept[mine].assign(subviews_.begin(), subviews_.end());
    struct Level {
        size_t& depth;
        std::vector<std::vector<std::shared_ptr<View>>>& kept;
        size_t mine;
        ~Level() {
            // Lets go of the views held for the walk, though the vector keeps its storage for the
            // next one. As a destructor it also restores the depth if a layout throws.
            kept[mine].clear();
            --depth;
        }
    } level{++depth, kept, mine};
    for (size_t i = 0; i < kept[mine].size(); ++i) kept[mine][i]->layoutIfNeeded();
}

void View::sizeToFit() {
    const Rect f = frame();
    const Size s = sizeThatFits(bounds_.size);
    // The size passed in is that of the bounds. Setting the whole frame moves the centre, which is
    // what keeps the origin in place.
    setFrame(Rect(f.origin, s));
}

void View::draw(Painter&, const Rect&) {}

// ---- events

std::shared_ptr<View> View::hitTest(Point p) {
    // A point outside this view ends the search, so parts of subviews that stick out take no
    // touches unless pointInside is overridden.
    if (!takesTouches() || !pointInside(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;
        // The same step as in convertPointFromWindow, for one level: into the subview's own
        // coordinates, with the transform undone and the scroll offset added. If the subview
        // declines, the one behind it is tried, and this view comes last.
        const Point rel{p.x - sub->center_.x, p.y - sub->center_.y};
        const Point t = sub->transform_.inverted().apply(rel);
        const Point local{t.x + sub->bounds_.origin.x + sub->bounds_.size.width / 2,
                          t.y + sub->bounds_.origin.y + sub->bounds_.size.height / 2};
        if (auto hit = sub->hitTest(local)) return hit;
    }
    return sharedView();
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time, so it leaves the old one first. Adding it again
    // to the same view moves it to the end of the list.
    if (View* old = recognizer->view()) old->removeGestureRecognizer(recognizer.get());
    recognizer->attachTo(this);
    recognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == recognizers_.end()) return;
    (*it)->attachTo(nullptr);
    recognizers_.erase(it);
}

std::shared_ptr<Responder> View::nextResponder() const {
    // The override is held weakly; once its target is gone the chain falls back to the superview.
    if (auto over = nextOverride_.lock()) return over;
    if (superview_) return superview_->sharedView();
    return nullptr;
}

bool View::becomeFirstResponder() {
    Window* w = window();
    // Only a view inside a window can become first responder, since the window keeps track of it.
    if (!w || !canBecomeFirstResponder()) return false;
    return w->makeFirstResponder(sharedView());
}

bool View::resignFirstResponder() {
    Window* w = window();
    // Having nothing to resign counts as success; false means only that canResignFirstResponder
    // refused.
    if (!w || !isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    w->clearFirstResponder(this);
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder().get() == this;
}

bool View::endEditing(bool force) {
    Window* w = window();
    if (!w) return true;
    auto fr = w->firstResponder();
    auto v = std::dynamic_pointer_cast<View>(fr);
    // A first responder that is not a view, or lies outside this subtree, is left alone and
    // reported as success.
    if (!v || !v->isDescendantOf(this)) return true;
    // Forcing goes straight to the window and skips canResignFirstResponder; otherwise the
    // responder may refuse and the result is false.
    if (force) {
        w->clearFirstResponder(v.get());
        return true;
    }
    return v->resignFirstResponder();
}

}  // namespace kit
