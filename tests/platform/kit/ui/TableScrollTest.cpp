// A person scrolling tables: every action goes through the window's input path (touches at
// window points, the wheel) on the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/SearchBar.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewController.h"
#include "platform/kit/ui/TextField.h"
#include "UiTest.h"

namespace kit {
namespace {

// Rows "Row 0".."Row n-1", 44 points each; each row has a button at its right end.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // A hundred rows of 44 points give 4400 points of content in a table 440 points high, so the
    // largest offset is 3960.
    int count = 100;
    // Selections and the end of a deceleration share one log, so a comparison with the whole
    // vector also proves that the other kind of entry did not occur.
    std::vector<std::string> calls;
    int pressed = 0, cancelled = 0;

    int numberOfRows(TableView&, int) override { return count; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
        // A reused cell brings its button along, so the button is built only with a new cell.
        // Adding it on every call would stack buttons in the same place.
        auto cell = table.dequeueReusableCell("Cell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
            auto button = std::make_shared<Button>(Rect(250, 2, 60, 40));
            button->setAccessibilityLabel("row button");
            // The targets hold a bare pointer to this object, which must therefore live as long as
            // a button can fire. They do not depend on the row, so reuse needs no rewiring.
            button->addTarget([this](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
            button->addTarget([this](Control&) { ++cancelled; }, ControlEvent::TouchCancel);
            cell->contentView()->addSubview(button);
        }
        // Set for new and reused cells alike, since a reused one still carries the text of its
        // earlier row.
        cell->textLabel()->setText("Row " + std::to_string(ip.row));
        return cell;
    }
    void didSelectRow(TableView&, IndexPath ip) override { calls.push_back("select " + ip.toString()); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("end-decelerating"); }
};

class TableScrollTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The table starts 20 points below the window's top, so table points and window points
        // differ and the tests convert them before touching.
        table = std::make_shared<TableView>(Rect(0, 20, 320, 440));
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    // Gives null when the row has no cell on screen or the cell has no button directly in its
    // content view. The button belongs to the cell, so after a scroll that reuses the cell the
    // same pointer may stand in another row.
    std::shared_ptr<Button> buttonOf(IndexPath ip) {
        auto cell = table->cellForRow(ip);
        if (!cell) return nullptr;
        for (auto& v : cell->contentView()->subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(v)) return b;
        return nullptr;
    }
    double maxY() const { return table->maximumContentOffset().y; }
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
};

TEST_F(TableScrollTest, ADragScrollsTheRowsBelowIntoReach) {
    // Row 15 starts at 15 * 44 = 660, below the 440 points in view. After 300 points of scrolling
    // the view covers 300 to 740 and takes in the row.
    ASSERT_FALSE(table->cellForRow({0, 15})) << "below the screen at first";
    ASSERT_TRUE(driver->drag(*table, {0, -300}));
    EXPECT_EQ(table->contentOffset().y, 300);
    EXPECT_TRUE(table->cellForRow({0, 15}));
    EXPECT_TRUE(rows->calls.empty()) << "the row under the finger was not selected";
    // The far rows are reached the same way, then tapped.
    ASSERT_TRUE(driver->tapRow(*table, {0, 97}));
    // Row 97 ends at 98 * 44 = 4312, so the offset must reach at least 3872 before the tap can
    // land. The last entry is what counts, which leaves room for entries made on the way.
    EXPECT_EQ(rows->calls.back(), "select [0,97]");
    EXPECT_LE(table->contentOffset().y, maxY());
}

TEST_F(TableScrollTest, AFlickGoesOnAfterTheFingerLiftsAndStopsInsideTheContent) {
    ASSERT_TRUE(driver->flick(*table, {0, -150}, 0.05));
    // The finger covered 150 points in 0.05 s, which is 3000 points a second. Up to the release
    // the content has followed it exactly, and what comes later is the table's own motion.
    const double atRelease = table->contentOffset().y;
    EXPECT_EQ(atRelease, 150);
    EXPECT_TRUE(table->isDecelerating());
    driver->advance(0.25);
    EXPECT_GT(table->contentOffset().y, atRelease + 100);
    driver->advance(5);
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_GT(table->contentOffset().y, 1000) << "3000 points a second carry it far";
    EXPECT_LE(table->contentOffset().y, maxY());
    // The exact log shows that the flick selected no row and that the end of the motion was
    // reported once.
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"end-decelerating"}));

    // A hard flick toward the end comes to rest at the end.
    driver->flick(*table, {0, -300}, 0.03);
    // That flick ran at 300 / 0.03 = 10000 points a second. Ten virtual seconds leave time for an
    // overshoot to spring back, so the offset can be compared for equality.
    driver->advance(10);
    EXPECT_EQ(table->contentOffset().y, maxY());
}

TEST_F(TableScrollTest, TheWheelScrollsByItsPointsAndStopsAtTheEnds) {
    // A positive wheel amount raises the offset, while a drag needs a negative one for the same
    // effect. The result says whether anything moved, as the two refusals further down show.
    EXPECT_TRUE(driver->wheel(*table, 0, 120));
    EXPECT_EQ(table->contentOffset().y, 120);
    EXPECT_TRUE(driver->wheel(*table, 0, -12.5)) << "a touchpad's fraction";
    EXPECT_EQ(table->contentOffset().y, 107.5);
    EXPECT_TRUE(driver->wheel(*table, 0, 100000));
    EXPECT_EQ(table->contentOffset().y, maxY()) << "no bounce for the wheel";
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_FALSE(driver->wheel(*table, 0, 40));
    EXPECT_FALSE(driver->wheel(*table, 40, 0)) << "nothing to scroll sideways";
    EXPECT_TRUE(rows->calls.empty());
}

TEST_F(TableScrollTest, ADragThatStartsOnARowScrollsWhileATapSelectsIt) {
    auto cell = table->cellForRow({0, 3});
    ASSERT_TRUE(cell);
    // Row 3 has its centre at 154 in the table and 174 in the window. Going 100 points left to x =
    // 60 keeps the touch off the button, which starts at x = 250.
    const Point onRow = table->convertPoint(table->rectForRow({0, 3}).center(), nullptr) + Point{-100, 0};
    // A finger that moves less than the threshold is still a tap.
    driver->dragAt(onRow, {0, -8});
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"select [0,3]"}));
    EXPECT_EQ(table->contentOffset().y, 0);
    // The tap's entry is dropped so that the empty log below speaks for the drag alone.
    rows->calls.clear();

    auto before = table->cellForRow({0, 5});
    const Point onRow5 = table->convertPoint(table->rectForRow({0, 5}).center(), nullptr) + Point{-100, 0};
    driver->dragAt(onRow5, {0, -100});
    EXPECT_EQ(table->contentOffset().y, 100);
    EXPECT_TRUE(rows->calls.empty()) << "a drag selects nothing";
    // The earlier tap's selection survives: a drag neither selects the row it starts on nor clears
    // the one selected before.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    for (auto& c : table->visibleCells()) EXPECT_FALSE(c->isHighlighted()) << c->textLabel()->text();

    ASSERT_TRUE(driver->tapRow(*table, {0, 6}));
    // Rows does not override didDeselectRow, so giving up row 3 leaves no entry here.
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"select [0,6]"}));
}

TEST_F(TableScrollTest, ADragThatStartsOnAButtonScrollsAndTheButtonDoesNotFire) {
    auto button = buttonOf({0, 2});
    ASSERT_TRUE(button);
    ASSERT_TRUE(driver->drag(*button, {0, -120}));
    EXPECT_EQ(table->contentOffset().y, 120);
    EXPECT_EQ(rows->pressed, 0);
    EXPECT_EQ(rows->cancelled, 0) << "a prompt drag: the button never heard of the touch";
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(rows->calls.empty());

    // Held still first, the button lights up; the drag that follows takes the touch from it.
    auto held = buttonOf({0, 6});
    ASSERT_TRUE(held);
    // The centre of the button's visible part, in window points, is sure to be touchable even if
    // the table cuts the button off.
    const Point on = driver->visibleRectInWindow(*held).center();
    // The touch is driven by hand because the checks have to fall between touch down, move and
    // lift.
    auto touch = window->touchDown(on);
    EXPECT_FALSE(held->isHighlighted()) << "not yet: it may be a drag";
    // Going just past the delay makes the table hand the touch on to the button. The drag at the
    // start of this test moved before that, which is why it cancelled nothing.
    driver->advance(Window::kTouchDelay + 0.01);
    EXPECT_TRUE(held->isHighlighted());
    window->touchMove(touch, on + Point{0, -60});
    // The 60 points add to the 120 already scrolled: a touch that was handed to the button can
    // still be taken over by the table.
    EXPECT_EQ(table->contentOffset().y, 180);
    EXPECT_FALSE(held->isHighlighted());
    EXPECT_EQ(rows->cancelled, 1) << "its touch was cancelled";
    window->touchUp(touch);
    // A late press would have a whole second to show up before the counter is read.
    driver->advance(1);
    EXPECT_EQ(rows->pressed, 0);

    // Still the button's when the finger stays put.
    auto other = buttonOf({0, 5});
    ASSERT_TRUE(driver->tap(*other));
    EXPECT_EQ(rows->pressed, 1);
    EXPECT_TRUE(rows->calls.empty()) << "the button's tap is not the row's";
}

TEST_F(TableScrollTest, PulledPastEitherEndTheTableSpringsBack) {
    struct Case {
        const char* name;
        // The offset at which that end lies, which is also where the table has to come to rest.
        double start;
        // The finger's movement: positive is downward and pulls the content past its top, negative
        // pulls it past its bottom.
        double by;
    } cases[] = {
        {"past the top", 0, 120},
        {"past the bottom", 4400 - 440, -120},
    };
    for (const auto& c : cases) {
        table->setContentOffset({0, c.start});
        const Point from = table->convertPoint(table->bounds().center(), nullptr);
        auto touch = window->touchDown(from);
        driver->advance(1.0 / 60);
        window->touchMove(touch, from + Point{0, c.by});
        // Beyond an end the offset moves by the finger's distance times kRubberBand, below 0 at
        // the top and above 3960 at the bottom.
        EXPECT_EQ(table->contentOffset().y, c.start - c.by * ScrollView::kRubberBand) << c.name << ": half pace";
        // The finger rests before it lifts, so what follows is the spring and not a flick.
        driver->advance(0.2);
        window->touchUp(touch);
        // The way back counts as deceleration too, so isDecelerating stays true until the table
        // rests exactly on its end.
        EXPECT_TRUE(table->isDecelerating()) << c.name;
        driver->advance(1.5);
        EXPECT_EQ(table->contentOffset().y, c.start) << c.name;
        EXPECT_FALSE(table->isDecelerating()) << c.name;
    }
}

TEST_F(TableScrollTest, PullingDownPastTheThresholdStartsTheRefreshControl) {
    rows->count = 3;  // rows that fit: the table still follows a finger down
    auto refresh = std::make_shared<RefreshControl>();
    int started = 0;
    refresh->addTarget([&](Control&) { ++started; }, ControlEvent::ValueChanged);
    table->addSubview(refresh);

    // Falling 15 points short of the trigger distance must leave no trace: no event, no refreshing
    // state, and the offset back at 0.
    driver->pullToRefresh(*table, RefreshControl::kTriggerDistance - 15);
    EXPECT_EQ(started, 0) << "not far enough";
    EXPECT_FALSE(refresh->isRefreshing());
    EXPECT_EQ(table->contentOffset().y, 0);

    driver->pullToRefresh(*table, RefreshControl::kTriggerDistance + 20);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(refresh->isRefreshing());
    EXPECT_EQ(table->contentOffset().y, -RefreshControl::kHeight) << "held open while it runs";
    // The control is still refreshing from the pull before, so a second pull sends no further
    // ValueChanged.
    driver->pullToRefresh(*table, 100);
    EXPECT_EQ(started, 1) << "one refresh at a time";

    refresh->endRefreshing();
    // No time passes on the clock after endRefreshing, so the gap must close at once.
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_TRUE(driver->tapRow(*table, {0, 1}));
    EXPECT_EQ(rows->calls.back(), "select [0,1]");
}

TEST_F(TableScrollTest, TheSearchBarAboveTheFirstRowIsRevealedByDraggingDown) {
    auto bar = std::make_shared<SearchBar>(Rect(0, 0, 320, SearchBar::kHeight));
    // The header view is part of the scrolled content and takes its first points, so an offset of
    // the bar's height hides it completely.
    table->setTableHeaderView(bar);
    // As the screens open it: the bar tucked away above the first row.
    table->setContentOffset({0, SearchBar::kHeight});
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->visibleRectInWindow(*bar).isEmpty());
    // The driver refuses to tap a view with no visible part, which makes its result a test of
    // reach.
    EXPECT_FALSE(driver->tap(*bar->textField())) << "cannot be reached";

    ASSERT_TRUE(driver->drag(*table, {0, 60}));
    EXPECT_EQ(table->contentOffset().y, 0) << "dragged down to the top and sprung back onto it";
    EXPECT_FALSE(driver->visibleRectInWindow(*bar).isEmpty());
    ASSERT_TRUE(driver->type(*bar->textField(), "Row"));
    EXPECT_EQ(bar->text(), "Row");
}

TEST_F(TableScrollTest, ATableInANavigationStackScrollsUnderTheBar) {
    // The fixture's own table leaves the window so that the controller's table receives the
    // touches.
    table->removeFromSuperview();
    auto list = std::make_shared<TableViewController>();
    list->setTitle("List");
    auto nav = std::make_shared<NavigationController>(list);
    window->setRootViewController(nav);
    driver->pump();
    auto t = list->tableView();
    t->setDataSource(rows);
    t->setDelegate(rows);
    // The source is swapped after the screen is up, so the table has to be told to ask again.
    t->reloadData();
    window->layoutIfNeeded();
    // The resting offset under the bar need not be 0, so the drag is measured from wherever the
    // table starts.
    const double top = t->contentOffset().y;
    ASSERT_TRUE(driver->drag(*t, {0, -200}));
    EXPECT_EQ(t->contentOffset().y, top + 200);
    ASSERT_TRUE(driver->tapRow(*t, {0, 60}));
    EXPECT_EQ(rows->calls.back(), "select [0,60]");
    // The bar above is not the table's: a drag starting on it scrolls nothing.
    const double now = t->contentOffset().y;
    driver->dragAt({160, 40}, {0, 100});
    EXPECT_EQ(t->contentOffset().y, now);
}

TEST_F(TableScrollTest, AFingerOnTheSectionIndexRunsThroughSectionsInsteadOfScrolling) {
    class Sections : public Rows {
    public:
        int numberOfSections(TableView&) override { return 5; }
        int numberOfRows(TableView&, int) override { return 10; }
        // Five titles for five sections bring up the index strip that the finger runs along.
        std::vector<std::string> sectionIndexTitles(TableView&) override { return {"A", "B", "C", "D", "E"}; }
    };
    auto sections = std::make_shared<Sections>();
    table->setDataSource(sections);
    table->setDelegate(sections);
    table->reloadData();
    window->layoutIfNeeded();
    auto index = table->sectionIndexView();
    ASSERT_TRUE(index);
    const Rect strip = driver->visibleRectInWindow(*index);
    ASSERT_FALSE(strip.isEmpty());
    // From the first title down to the last: the table shows the last section, not a drag's offset.
    const double line = 14;  // one title's height in the strip
    // The strip's middle lies on the third of five titles. Two lines up is the middle of "A", and
    // four lines down from there is the middle of "E".
    driver->dragAt({strip.midX(), strip.midY() - 2 * line}, {0, 4 * line});
    EXPECT_FALSE(table->isDragging());
    // Section 4 starts at 40 * 44 = 1760, exactly the largest offset of 2200 - 440, so its first
    // row can stand at the very top.
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{4, 0})) << "the last title leads to the last section";
}

}  // namespace
}  // namespace kit
