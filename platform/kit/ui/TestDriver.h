#pragma once
// Drives a window the way a person would, for tests and demo scripts: finds
// views by text, class, tag or accessibility label; acts only through the
// window's input path (touches at window points, the wheel, typed text and
// keys), so hidden or covered views are not reached and a drag that starts on
// a button scrolls as it would under a finger; advances the main loop's clock;
// takes screenshots.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/View.h"

namespace kit {

class ActionSheet;
class AlertView;
class BarButtonItem;
class NavigationController;
class ProgressOverlay;
class ScrollView;
class TableView;
struct IndexPath;
class TextField;
class TextView;
class ViewController;
class Window;

class TestDriver {
public:
    explicit TestDriver(std::shared_ptr<Window> window);
    std::shared_ptr<Window> window() const { return window_; }

    // ---- finding (depth first, back to front; hidden views included unless `visibleOnly`)
    std::vector<std::shared_ptr<View>> findAll(const std::function<bool(View&)>& pred, bool visibleOnly = false) const;
    std::shared_ptr<View> find(const std::function<bool(View&)>& pred, bool visibleOnly = false) const;
    // The text a view shows: a label's, a button's current title, a field's text (or its
    // placeholder when empty), a text view's text, the joined titles of a segmented control.
    static std::string textOf(const View& view);
    std::shared_ptr<View> findByText(const std::string& text, bool visibleOnly = true) const;
    std::shared_ptr<View> findByTag(int tag) const;
    std::shared_ptr<View> findByAccessibilityLabel(const std::string& label) const;
    // The unqualified class name: "Button", "Label", or a screen's own class.
    std::vector<std::shared_ptr<View>> findByClassName(const std::string& name) const;
    static std::string classNameOf(const View& view);
    template <class T>
    std::vector<std::shared_ptr<T>> findAllOf() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& v : findAll([](View& x) { return dynamic_cast<T*>(&x) != nullptr; }))
            out.push_back(std::dynamic_pointer_cast<T>(v));
        return out;
    }
    // Shown on screen: in this window, not hidden, opaque enough, all the way up.
    bool isVisible(const View& view) const;

    // ---- touches, through the window's input path only (touch down / move / up at window
    // points, the wheel, typed text and keys), as the desktop front end delivers them. A view
    // is touched at the centre of the part of it that shows (inside every clipping ancestor,
    // above the keyboard).
    // The view the touch landed on (nullptr for none).
    std::shared_ptr<View> tapAt(Point inWindow, int tapCount = 1);
    // True when the tap landed on the view or inside it.
    bool tap(const View& view);
    bool tapText(const std::string& text);
    // Holds for `seconds` on the main loop's clock, then lifts.
    bool longPress(const View& view, double seconds = 0.6);
    // A quick stroke of 80 points from the view's centre; direction as SwipeDirection.
    bool swipe(const View& view, unsigned direction);
    // A finger put down at the view's centre and moved by each translation in turn (window points).
    bool pan(const View& view, const std::vector<Point>& translations);
    // A finger put down at `from`, moved by `by` a frame at a time, held still, lifted; then the
    // clock runs until whatever it scrolled has come to rest (sprung back, settled on a page).
    // The view the finger landed on.
    std::shared_ptr<View> dragAt(Point from, Point by);
    // The same from the centre of the view's visible part; false when the finger missed it.
    bool drag(const View& view, Point by);
    // A quick stroke by `by` over `seconds`, lifted while still moving: the content keeps going
    // on the main loop's clock (advance it to watch).
    bool flick(const View& view, Point by, double seconds = 0.08);
    // The mouse wheel at a window point or over a view's visible centre: positive moves toward
    // the content's end. True when some scroll view moved.
    bool wheel(Point inWindow, double dx, double dy);
    bool wheel(const View& view, double dx, double dy);
    // Drags the scroll views around the view until all of it shows (above the keyboard too);
    // false when it cannot be brought into sight.
    bool scrollIntoView(const View& view);
    // Whether any scroll view in the window still moves by itself.
    bool isScrolling() const;
    // ---- tables. The row is dragged into view first, then touched.
    // True when the touch landed on the row's cell.
    bool tapRow(TableView& table, IndexPath indexPath);
    // Drags the table until the row's cell shows under a finger; false when it cannot.
    bool scrollRowIntoView(TableView& table, IndexPath indexPath);
    // A leftward swipe on the row, then a tap on the delete button it shows; false when no
    // button came up or its tap missed.
    bool swipeToDelete(TableView& table, IndexPath indexPath);
    // Pulls the content down by a finger until it stands `distance` points past its top, lets
    // go and waits for it to come to rest.
    void pullToRefresh(ScrollView& scroll, double distance = 80);

    // ---- text, through the window's text input and keys. Taps the input first when it is not
    // the first responder (dragged into sight first when a scroll view holds it out of sight).
    // False when the input could not be focused or refused a character.
    bool type(TextField& field, const std::string& text);
    bool type(TextView& view, const std::string& text);
    bool pressReturn(TextField& field);
    bool pressBackspace();
    // Taps the field's clear button (backspaces when it shows none); true when it is empty then.
    bool clear(TextField& field);

    // ---- alerts, action sheets and progress overlays (the visible ones, back to front)
    std::vector<std::shared_ptr<AlertView>> alerts() const;
    std::vector<std::shared_ptr<ActionSheet>> actionSheets() const;
    // Hints included (text-only overlays that let touches through).
    std::vector<std::shared_ptr<ProgressOverlay>> overlays() const;
    // Taps the button of that index through hit testing: false when there is no such button or
    // something else takes the touch (a covered alert, one already gone).
    bool tap(const AlertView& alert, int buttonIndex);
    bool tap(const ActionSheet& sheet, int buttonIndex);
    // Types into the alert's text input of that index; false when its style has none there.
    bool type(AlertView& alert, int fieldIndex, const std::string& text);

    // ---- controllers
    // The controller a person sees: the last one presented over the root, then down through the
    // top of each stack and the selected tab.
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller when it is a T, else null.
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(topViewController());
    }
    // The stack the top controller is in, if any.
    std::shared_ptr<NavigationController> topNavigationController() const;
    // Taps the item's view in its bar (false when the bar does not show it or a tap misses it).
    bool tapBarButton(const BarButtonItem& item);
    // Taps the back button of the top stack's bar (false when it shows none).
    bool tapBackButton();
    // Taps a tab of the tab bar controller on screen (false when none shows that tab).
    bool tapTab(size_t index);

    // ---- time and pictures
    void advance(double seconds);
    // Runs what is posted to the main loop now.
    void pump();
    // Runs the main loop (ready tasks, timers due on its clock; a virtual clock is not advanced)
    // until `pred` holds or `seconds` of real time pass: for what a server or another thread
    // brings. The bound only ends a wait that would hang. `pred`'s last answer.
    bool waitUntil(const std::function<bool()>& pred, double seconds = 60);
    // The window's own pixels (portrait, as the display has them).
    std::shared_ptr<Image> screenshot(double scale = 1) const;
    // A PNG file of the window as a person holding the phone sees it (a landscape screen
    // comes out wide and upright).
    bool screenshot(const std::string& path, double scale = 1) const;

    // The part of the view that shows, in window coordinates (empty when none does).
    Rect visibleRectInWindow(const View& view) const;

private:
    Point centreInWindow(const View& view) const;
    void settle();
    bool focus(View& input);
    std::shared_ptr<Window> window_;
};

}  // namespace kit
