#pragma once
// Drives a window the way a person would, for tests and demo scripts: finds
// views by text, class, tag or accessibility label; taps, long-presses,
// swipes and pans through the window's hit testing (so hidden or covered views
// are not reached); types into text inputs through their delegates; drags
// scroll views; advances the main loop's clock; takes screenshots.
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

    // ---- touches (through hit testing). A view is touched at its centre.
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
    // Drags a scroll view through the offsets and lets go with a velocity.
    void drag(ScrollView& scroll, const std::vector<Point>& offsets, Point velocity = {0, 0});
    // ---- tables. The row is scrolled into view first, then touched through hit testing.
    // True when the touch landed on the row's cell.
    bool tapRow(TableView& table, IndexPath indexPath);
    // A leftward swipe on the row, then a tap on the delete button it shows; false when no
    // button came up or its tap missed.
    bool swipeToDelete(TableView& table, IndexPath indexPath);
    // Pulls the content down by `distance` points past its top and lets go.
    void pullToRefresh(ScrollView& scroll, double distance = 80);

    // ---- text. Taps the input first when it is not the first responder.
    // False when the input could not be focused or the delegate refused a character.
    bool type(TextField& field, const std::string& text);
    bool type(TextView& view, const std::string& text);
    bool pressReturn(TextField& field);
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
    // The window's own pixels (portrait, as the display has them).
    std::shared_ptr<Image> screenshot(double scale = 1) const;
    // A PNG file of the window as a person holding the phone sees it (a landscape screen
    // comes out wide and upright).
    bool screenshot(const std::string& path, double scale = 1) const;

private:
    Point centreInWindow(const View& view) const;
    std::shared_ptr<Window> window_;
};

}  // namespace kit
