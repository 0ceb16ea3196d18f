/*
 * Works a window the way a finger and a keyboard would, so that screens can be driven from code.
 * Views are found by walking the window's tree; a gesture on a view then takes the centre of its
 * visible part, sends touches through the window and turns the main run loop so that handlers run
 * before the result is read. Gesture results come from the view the touch actually hit, so a
 * covered target reports false. Scrolling helpers are built from the same drags, repeated until
 * the target shows or the content stops moving.
 */
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TypeName.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/ScrollView.h"
#include "platform/kit/ui/SegmentedControl.h"
#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "platform/kit/ui/ViewController.h"
#include "platform/kit/ui/Window.h"

namespace kit {

TestDriver::TestDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

namespace {
// Visits a view before its subviews, so results run from the outside in. With visibleOnly, a
// hidden or nearly transparent view cuts off its whole subtree, whatever its children say of
// themselves.
void collect(View& v, const std::function<bool(View&)>& pred, bool visibleOnly, std::vector<std::shared_ptr<View>>& out) {
    if (visibleOnly && (v.isHidden() || v.alpha() < 0.01)) return;
    if (pred(v)) out.push_back(v.sharedView());
    for (auto& sub : v.subviews()) collect(*sub, pred, visibleOnly, out);
}
}  // namespace

std::vector<std::shared_ptr<View>> TestDriver::findAll(const std::function<bool(View&)>& pred, bool visibleOnly) const {
    std::vector<std::shared_ptr<View>> out;
    // Layout runs before the walk so that pending changes to the tree are in place when the
    // predicate sees it.
    window_->layoutIfNeeded();
    collect(*window_, pred, visibleOnly, out);
    return out;
}

std::shared_ptr<View> TestDriver::find(const std::function<bool(View&)>& pred, bool visibleOnly) const {
    auto all = findAll(pred, visibleOnly);
    // The first match in tree order, so a container that matches wins over a match inside it.
    return all.empty() ? nullptr : all.front();
}

// Other kinds of view give an empty string, so a search for empty text matches plain containers
// too. An empty input answers with its placeholder, and segments are joined with bars: "Day" and
// "Week" read as "Day|Week".
std::string TestDriver::textOf(const View& v) {
    if (auto* l = dynamic_cast<const Label*>(&v)) return l->text();
    if (auto* b = dynamic_cast<const Button*>(&v)) return b->currentTitle();
    if (auto* f = dynamic_cast<const TextField*>(&v)) return f->text().empty() ? f->placeholder() : f->text();
    if (auto* t = dynamic_cast<const TextView*>(&v)) return t->text().empty() ? t->placeholder() : t->text();
    if (auto* s = dynamic_cast<const SegmentedControl*>(&v)) {
        std::string all;
        for (int i = 0; i < s->numberOfSegments(); ++i) all += (i ? "|" : "") + s->titleForSegment(i);
        return all;
    }
    return "";
}

std::shared_ptr<View> TestDriver::findByText(const std::string& text, bool visibleOnly) const {
    // A button's own title label also carries the text: prefer the button.
    auto all = findAll([&](View& v) { return textOf(v) == text; }, visibleOnly);
    for (auto& v : all)
        if (dynamic_cast<Button*>(v.get())) return v;
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> TestDriver::findByTag(int tag) const { return window_->viewWithTag(tag); }

std::shared_ptr<View> TestDriver::findByAccessibilityLabel(const std::string& label) const {
    return find([&](View& v) { return v.accessibilityLabel() == label; });
}

std::string TestDriver::classNameOf(const View& view) {
    // typeid on a reference to a polymorphic object gives its dynamic type, so findByClassName
    // matches the exact class and not its base classes.
    return unqualifiedTypeName(typeid(view));
}

std::vector<std::shared_ptr<View>> TestDriver::findByClassName(const std::string& name) const {
    return findAll([&](View& v) { return classNameOf(v) == name; });
}

// Tests only membership of this window and the hidden and alpha state up the superview chain. A
// view scrolled out of sight still passes; visibleRectInWindow is the one that looks at position.
bool TestDriver::isVisible(const View& view) const {
    if (view.window() != window_.get()) return false;
    for (const View* v = &view; v; v = v->superviewPtr())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    return true;
}

Rect TestDriver::visibleRectInWindow(const View& view) const {
    window_->layoutIfNeeded();
    if (!isVisible(view)) return Rect();
    // Worked in window coordinates: first cut to the window, then to each ancestor that clips.
    // Views lying on top are not considered here, which is why the tapping methods compare the hit
    // view afterwards.
    Rect r = view.convertRect(view.bounds(), nullptr).intersection(window_->bounds());
    for (const View* v = view.superviewPtr(); v && !r.isEmpty(); v = v->superviewPtr())
        if (v->clipsToBounds()) r = r.intersection(v->convertRect(v->bounds(), nullptr));
    // The keyboard covers what is below its top.
    if (window_->isKeyboardVisible() && !r.isEmpty()) {
        // The keyboard is taken to be the input view's superview, so its own keys are not cut
        // away. For other views only the part above the keyboard stays: a rect from y 400 to 500
        // with the keyboard top at 450 keeps a height of 50, and one starting below 450 gets
        // height 0.
        auto input = window_->currentInputView();
        const bool inKeyboard = input && input->superviewPtr() && view.isDescendantOf(input->superviewPtr());
        const double top = window_->keyboardFrame().minY();
        if (!inKeyboard && r.maxY() > top) r = r.intersection(Rect(r.minX(), r.minY(), r.width(), std::max(0.0, top - r.minY())));
    }
    return r.isEmpty() ? Rect() : r;
}

Point TestDriver::centreInWindow(const View& view) const {
    const Rect r = visibleRectInWindow(view);
    // The centre of the visible part, not of the view, so a half-clipped view is touched where it
    // shows. The fallback point may lie outside the window, so gestures test for an empty rect
    // before they use it.
    if (!r.isEmpty()) return r.center();
    return view.convertPoint(view.bounds().center(), nullptr);
}

std::shared_ptr<View> TestDriver::tapAt(Point p, int tapCount) {
    auto touch = window_->touchDown(p, tapCount);
    // The shared pointer keeps the hit view alive through the lift and the pump, even if the tap's
    // action drops it.
    auto hit = touch->view();
    window_->touchUp(touch);
    pump();
    return hit;
}

bool TestDriver::tap(const View& view) {
    if (visibleRectInWindow(view).isEmpty()) return false;
    auto hit = tapAt(centreInWindow(view));
    // False can also mean that something else took the touch; by then the tap has already been
    // delivered to that other view.
    return hit && hit->isDescendantOf(&view);
}

bool TestDriver::tapText(const std::string& text) {
    auto v = findByText(text);
    return v && tap(*v);
}

bool TestDriver::longPress(const View& view, double seconds) {
    if (visibleRectInWindow(view).isEmpty()) return false;
    auto touch = window_->touchDown(centreInWindow(view));
    auto hit = touch->view();
    // Time passes while the finger is still down, so a recognizer waiting on a timer can fire
    // before the lift.
    advance(seconds);
    window_->touchUp(touch);
    pump();
    return hit && hit->isDescendantOf(&view);
}

bool TestDriver::swipe(const View& view, unsigned direction) {
    if (visibleRectInWindow(view).isEmpty()) return false;
    // The stroke runs in the view's own axes (a rotated view swipes in its frame).
    Point d{0, 0};
    // The direction is a bit mask: Right with Down gives the diagonal (80, 80). Of two opposites
    // the later test wins.
    if (direction & SwipeDirection::Right) d.x = 80;
    if (direction & SwipeDirection::Left) d.x = -80;
    if (direction & SwipeDirection::Down) d.y = 80;
    if (direction & SwipeDirection::Up) d.y = -80;
    const Point from = centreInWindow(view);
    // The offset is added in the view's coordinates and the end point converted back. In a view
    // turned a quarter clockwise, a swipe to the right therefore runs 80 down the window.
    const Point c = view.convertPointFromWindow(from);
    const Point to = view.convertPoint(c + d, nullptr);
    auto touch = window_->touchDown(from);
    auto hit = touch->view();
    window_->touchMove(touch, {(from.x + to.x) / 2, (from.y + to.y) / 2});
    window_->touchMove(touch, to);
    window_->touchUp(touch);
    pump();
    return hit && hit->isDescendantOf(&view);
}

bool TestDriver::pan(const View& view, const std::vector<Point>& translations) {
    if (visibleRectInWindow(view).isEmpty()) return false;
    const Point from = centreInWindow(view);
    auto touch = window_->touchDown(from);
    auto hit = touch->view();
    // Each translation counts from the starting point and not from the previous move: 10 then 30
    // ends 30 away, not 40.
    for (const Point& t : translations) window_->touchMove(touch, from + t);
    window_->touchUp(touch);
    pump();
    return hit && hit->isDescendantOf(&view);
}

namespace {
// A finger's moves come a display frame apart.
constexpr double kFrame = 1.0 / 60;
// The longest step a dragging finger makes in one frame.
constexpr double kDragStep = 40;
// Long enough still that lifting carries no velocity.
constexpr double kHold = 0.15;
}  // namespace

bool TestDriver::isScrolling() const {
    for (auto& s : findAllOf<ScrollView>())
        if (s->isDecelerating()) return true;
    return false;
}

void TestDriver::settle() {
    pump();
    // Steps one frame at a time so that it stops soon after the scrolling does. The five-second
    // cap, about 300 frames, keeps a scroll that never comes to rest from hanging the caller.
    for (double waited = 0; waited < 5 && isScrolling(); waited += kFrame) advance(kFrame);
}

std::shared_ptr<View> TestDriver::dragAt(Point from, Point by) {
    window_->layoutIfNeeded();
    auto touch = window_->touchDown(from);
    auto hit = touch->view();
    // The longer axis sets the number of steps: 130 points over 40 is 3.25, so 4 moves of 32.5. At
    // least two moves are made, however short the drag.
    const int steps = std::max(2, int(std::ceil(std::max(std::fabs(by.x), std::fabs(by.y)) / kDragStep)));
    for (int i = 1; i <= steps; ++i) {
        advance(kFrame);
        // Computed from the start each time, so rounding does not build up and the last move lands
        // on the full distance.
        window_->touchMove(touch, {from.x + by.x * i / steps, from.y + by.y * i / steps});
    }
    advance(kHold);
    window_->touchUp(touch);
    settle();
    return hit;
}

bool TestDriver::drag(const View& view, Point by) {
    if (visibleRectInWindow(view).isEmpty()) return false;
    auto hit = dragAt(centreInWindow(view), by);
    return hit && hit->isDescendantOf(&view);
}

bool TestDriver::flick(const View& view, Point by, double seconds) {
    // Written as a negation so that NaN is refused along with zero and negative durations.
    if (visibleRectInWindow(view).isEmpty() || !(seconds > 0)) return false;
    const Point from = centreInWindow(view);
    auto touch = window_->touchDown(from);
    auto hit = touch->view();
    // 200 points in 0.1 seconds makes 5 moves of 40, each 0.02 seconds apart. Unlike dragAt there
    // is no hold before the lift, so the finger's speed carries over.
    const int steps = std::max(3, int(std::ceil(std::max(std::fabs(by.x), std::fabs(by.y)) / kDragStep)));
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        window_->touchMove(touch, {from.x + by.x * i / steps, from.y + by.y * i / steps});
    }
    window_->touchUp(touch);
    // A pump and not settle, so the caller can get control back while the content is still
    // coasting.
    pump();
    return hit && hit->isDescendantOf(&view);
}

bool TestDriver::wheel(Point p, double dx, double dy) {
    const bool moved = window_->wheel(p, dx, dy);
    pump();
    return moved;
}

bool TestDriver::wheel(const View& view, double dx, double dy) {
    if (visibleRectInWindow(view).isEmpty()) return false;
    return wheel(centreInWindow(view), dx, dy);
}

bool TestDriver::scrollIntoView(const View& view) {
    for (int attempt = 0; attempt < 12; ++attempt) {
        const Rect shown = visibleRectInWindow(view);
        const Size size = view.bounds().size;
        // Half a point of slack absorbs rounding in the conversions. Only the sizes are compared,
        // which is enough because the visible rect is cut from the view's own.
        if (!shown.isEmpty() && shown.width() >= size.width - 0.5 && shown.height() >= size.height - 0.5) return true;
        // The innermost scroll view around it that shows and can still move it closer.
        ScrollView* scroll = nullptr;
        for (View* v = view.superviewPtr(); v && !scroll; v = v->superviewPtr()) {
            auto* s = dynamic_cast<ScrollView*>(v);
            if (s && (s->canScrollHorizontally() || s->canScrollVertically()) && !visibleRectInWindow(*s).isEmpty()) scroll = s;
        }
        if (!scroll) return false;
        const Rect area = visibleRectInWindow(*scroll);
        // The unclipped rect, since a view out of sight has no visible part to steer by.
        const Rect target = view.convertRect(view.bounds(), nullptr);
        // The finger moves by the gap between the two centres, and the content follows it: an area
        // centred at y 300 and a target at 700 give a drag of -400. An axis that cannot scroll
        // stays at 0.
        Point by{scroll->canScrollHorizontally() ? area.midX() - target.midX() : 0,
                 scroll->canScrollVertically() ? area.midY() - target.midY() : 0};
        const Point before = scroll->contentOffset();
        dragAt(area.center(), by);
        // No movement means another try would do the same. This also ends the loop for a view too
        // large to show whole, once it is centred.
        if (scroll->contentOffset() == before) return false;
    }
    return false;
}

bool TestDriver::scrollRowIntoView(TableView& table, IndexPath indexPath) {
    // Checked up front because rectForRow below is asked about the row before any cell is known to
    // exist.
    if (indexPath.section < 0 || indexPath.section >= table.numberOfSections() || indexPath.row < 0 ||
        indexPath.row >= table.numberOfRowsInSection(indexPath.section))
        return false;
    for (int attempt = 0; attempt < 12; ++attempt) {
        const Rect shown = visibleRectInWindow(table);
        if (shown.isEmpty()) return false;
        // The row's place comes from the table and not from a cell, so the loop can steer towards
        // a row that has no cell yet.
        const Rect row = table.convertRect(table.rectForRow(indexPath), nullptr);
        if (auto cell = table.cellForRow(indexPath)) {
            // Whole and under a finger at its centre (not under a floating header).
            const Rect cellShown = visibleRectInWindow(*cell);
            auto hit = cellShown.isEmpty() ? nullptr : window_->hitTest(cellShown.center());
            if (row.minY() >= shown.minY() - 0.5 && row.maxY() <= shown.maxY() + 0.5 && hit && hit->isDescendantOf(cell.get()))
                return true;
        }
        // Bring the row's middle to the middle of what shows, by dragging the other way.
        const double by = shown.midY() - row.midY();
        const double before = table.contentOffset().y;
        dragAt(shown.center(), {0, by});
        // dragAt has settled by now, so a pull past the end that sprang back compares as unmoved.
        // A row near an end cannot reach the middle, so a cell that shows at all is accepted.
        if (table.contentOffset().y == before) {
            auto cell = table.cellForRow(indexPath);
            if (!cell || visibleRectInWindow(*cell).isEmpty()) return false;
            return true;  // as far as it goes: at an end of the content
        }
    }
    return false;
}

bool TestDriver::tapRow(TableView& table, IndexPath indexPath) {
    if (!scrollRowIntoView(table, indexPath)) return false;
    // Looked up after the scrolling, since cells are handed on to other rows as the table moves.
    auto cell = table.cellForRow(indexPath);
    return cell && tap(*cell);
}

bool TestDriver::swipeToDelete(TableView& table, IndexPath indexPath) {
    if (!scrollRowIntoView(table, indexPath)) return false;
    auto cell = table.cellForRow(indexPath);
    if (!cell || !swipe(*cell, SwipeDirection::Left)) return false;
    // The button exists only while the cell shows its delete confirmation, so null here means the
    // swipe did not bring it up.
    auto button = cell->deleteConfirmationButton();
    return button && tap(*button);
}

void TestDriver::pullToRefresh(ScrollView& scroll, double distance) {
    const Rect shown = visibleRectInWindow(scroll);
    if (shown.isEmpty()) return;
    // The content follows the finger to its top, then half as fast past it.
    const double top = scroll.minimumContentOffset().y;
    // Zero when the content already rests at its top or is pulled beyond it.
    const double toTop = std::max(0.0, scroll.contentOffset().y - top);
    // At half speed past the top, an overshoot of 60 needs 120 of finger travel; content 100 below
    // its top adds that 100, making 220. The drag starts near the upper edge to leave room for it.
    const double travel = toTop + distance / ScrollView::kRubberBand;
    dragAt({shown.midX(), shown.minY() + std::min(20.0, shown.height() / 2)}, {0, travel});
}

bool TestDriver::focus(View& input) {
    // An input that already has the focus is not tapped again. Otherwise the tap must really have
    // given it the focus, so one that refuses it returns false.
    if (input.isFirstResponder()) return true;
    return scrollIntoView(input) && tap(input) && input.isFirstResponder();
}

namespace {
// Feeds the text one character at a time, as a keyboard sends it; false when any was refused.
bool typeInto(Window& window, const std::string& text) {
    bool all = true;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte of a UTF-8 sequence tells its length: "é" is C3 A9, and C3 gives 2. This
        // keeps a character's bytes in one insert; substr shortens a sequence cut off by the end
        // of the text.
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // The insert stands left of the && so that the remaining characters are still sent after
        // one is refused.
        all = window.insertText(text.substr(i, n)) && all;
        i += n;
    }
    return all;
}
}  // namespace

bool TestDriver::type(TextField& field, const std::string& text) {
    // Text goes to the window and not to the field, so without the focus it could end up in
    // another input.
    if (!focus(field)) return false;
    const bool all = typeInto(*window_, text);
    pump();
    return all;
}

bool TestDriver::type(TextView& view, const std::string& text) {
    if (!focus(view)) return false;
    const bool all = typeInto(*window_, text);
    pump();
    return all;
}

bool TestDriver::pressReturn(TextField& field) {
    if (!focus(field)) return false;
    const bool ok = window_->keyPress(Window::Key::Return);
    pump();
    return ok;
}

// Takes no field and moves no focus: the key is handed to the window as things stand.
bool TestDriver::pressBackspace() {
    const bool ok = window_->keyPress(Window::Key::Backspace);
    pump();
    return ok;
}

bool TestDriver::clear(TextField& field) {
    // This path does not fall back to the backspaces below; its result is whatever the tap on the
    // button left in the field.
    if (field.isClearButtonShown() && scrollIntoView(field)) {
        const Rect r = field.clearButtonRect();
        tapAt(field.convertPoint(r.center(), nullptr));
        return field.text().empty();
    }
    if (!focus(field)) return false;
    // size() counts bytes, so it is an upper limit on the presses: "é" allows two, and the empty
    // test stops after one if that removed it. The limit also ends the loop when presses are
    // accepted but delete nothing.
    for (size_t n = field.text().size(); n > 0 && !field.text().empty(); --n)
        if (!window_->keyPress(Window::Key::Backspace)) break;
    pump();
    return field.text().empty();
}

// ---- alerts, action sheets and progress overlays

namespace {
template <class T>
std::vector<std::shared_ptr<T>> visibleOf(const TestDriver& driver) {
    std::vector<std::shared_ptr<T>> out;
    // The predicate's dynamic_cast has proved the type, so the static cast of each result is
    // sound.
    for (auto& v : driver.findAll([](View& x) { return dynamic_cast<T*>(&x) != nullptr; }, true))
        if (driver.isVisible(*v)) out.push_back(std::static_pointer_cast<T>(v));
    return out;
}
}  // namespace

std::vector<std::shared_ptr<AlertView>> TestDriver::alerts() const { return visibleOf<AlertView>(*this); }

std::vector<std::shared_ptr<ActionSheet>> TestDriver::actionSheets() const { return visibleOf<ActionSheet>(*this); }

std::vector<std::shared_ptr<ProgressOverlay>> TestDriver::overlays() const { return visibleOf<ProgressOverlay>(*this); }

bool TestDriver::tap(const AlertView& alert, int buttonIndex) {
    auto button = alert.buttonAtIndex(buttonIndex);
    return button && tap(*button);
}

bool TestDriver::tap(const ActionSheet& sheet, int buttonIndex) {
    auto button = sheet.buttonAtIndex(buttonIndex);
    return button && tap(*button);
}

bool TestDriver::type(AlertView& alert, int fieldIndex, const std::string& text) {
    std::shared_ptr<TextField> field;
    // A bad index becomes false, like the null button in the tap overloads, so callers need not
    // catch anything.
    try {
        field = alert.textFieldAtIndex(fieldIndex);
    } catch (const std::out_of_range&) {
        return false;
    }
    return type(*field, text);
}

void TestDriver::advance(double seconds) { RunLoop::main().advance(seconds); }

// Called after input so that work the handlers put on the loop gets a turn before the helper
// returns.
void TestDriver::pump() { RunLoop::main().runOnce(0); }

bool TestDriver::waitUntil(const std::function<bool()>& pred, double seconds) {
    return RunLoop::main().runUntil(pred, seconds);
}

std::shared_ptr<Image> TestDriver::screenshot(double scale) const { return Renderer::render(*window_, scale); }

bool TestDriver::screenshot(const std::string& path, double scale) const {
    // A file is for a person to look at: upright as the phone is held.
    auto img = Renderer::renderAsShown(*window_, scale);
    return img && img->writePNG(path);
}

// ---- controllers

std::shared_ptr<ViewController> TestDriver::topViewController() const {
    auto c = window_->topPresentedViewController();
    // Goes down through nested containers: a tab bar controller whose selected tab is a navigation
    // controller yields the screen on top of that stack. An empty container is itself the answer.
    while (c) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(c)) {
            auto top = nav->topViewController();
            if (!top) break;
            c = top;
        } else if (auto tab = std::dynamic_pointer_cast<TabBarController>(c)) {
            auto sel = tab->selectedViewController();
            if (!sel) break;
            c = sel;
        } else {
            break;
        }
    }
    return c;
}

std::shared_ptr<NavigationController> TestDriver::topNavigationController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    // topViewController returns a navigation controller only when its stack is empty; otherwise
    // the enclosing one is asked for.
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(top)) return nav;
    return top->navigationController();
}

bool TestDriver::tapBarButton(const BarButtonItem& item) {
    auto v = item.view();
    if (!v || !isVisible(*v)) return false;
    return tap(*v);
}

bool TestDriver::tapBackButton() {
    auto nav = topNavigationController();
    if (!nav || nav->isNavigationBarHidden()) return false;
    auto back = nav->navigationBar()->backButton();
    if (!back || !isVisible(*back)) return false;
    return tap(*back);
}

bool TestDriver::tapTab(size_t index) {
    // Bars that are hidden or have too few items are passed over, so the index applies to the
    // first visible bar that has it.
    for (auto& bar : findAllOf<TabBar>()) {
        if (!isVisible(*bar) || index >= bar->items().size()) continue;
        const Rect slot = bar->itemFrame(index);
        auto hit = tapAt(bar->convertPoint(slot.center(), nullptr));
        // The bar itself must take the touch; a hit on any other view, even one inside the bar,
        // counts as a miss.
        return hit == bar;
    }
    return false;
}

}  // namespace kit
