// The chat module's list row and its search bar and search display, on a
// 320x568 window, driven through the window's input path.
#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/ViewController.h"
#include "tests/platform/kit/ui/UiTest.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A solid square standing in for a head image.
std::shared_ptr<kit::Image> CwHeadImage(double side) {
    // The side is cut to a whole number, and each pixel takes four bytes with full opacity: a side
    // of 60 gives 3600 pixels and 14400 bytes.
    const int n = int(side);
    kit::Image::Bytes px;
    for (int i = 0; i < n * n; ++i) px.insert(px.end(), {90, 140, 200, 255});
    return kit::Image::fromPixels(std::move(px), n, n);
}

std::string CwShotDir() {
    if (const char* dir = std::getenv("VYR_SCREENSHOT_DIR")) return dir;
    // The static folder is made on the first call without the variable and lasts until the program
    // ends, so screenshots of several tests can share it.
    static vyrtest::TempFolder dir;
    return dir.path();
}

// The screens sit under a bar; these fixtures only keep clear of the status bar.
kit::Rect CwBelowStatusBar(const kit::View& v) {
    // On the 320x568 window this gives a table at y 20 with a height of 548.
    const kit::Rect b = v.bounds();
    return kit::Rect(0, 20, b.width(), b.height() - 20);
}

// The flags default to true, so {"alice"} is a complete row and a test switches off just the part
// it is about.
struct CwRow {
    std::string name;
    bool withImage = true;
    bool withDelegate = true;
    bool withIndexPath = true;
};

// A list of BaseTableViewCells as the contact list makes them: the screen is
// the cells' delegate and gives each its index path.
class CwListScreen : public kit::ViewController,
                     public kit::TableViewDataSource,
                     public kit::TableViewDelegate,
                     public BaseTableCellDelegate {
public:
    std::vector<CwRow> rows;
    double rowHeight = 50;
    std::shared_ptr<kit::TableView> table;
    std::vector<kit::IndexPath> pressed;

    void viewDidLoad() override {
        // The table takes shared pointers to its data source and delegate. Casting the
        // controller's existing shared pointer keeps one ownership count; building a new one from
        // "this" would lead to a double delete.
        auto self = std::dynamic_pointer_cast<CwListScreen>(sharedController());
        table = std::make_shared<kit::TableView>(CwBelowStatusBar(*view()));
        table->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
        table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        view()->addSubview(table);
    }
    int numberOfRows(kit::TableView&, int) override { return int(rows.size()); }
    double heightForRow(kit::TableView&, kit::IndexPath) override { return rowHeight; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& t, kit::IndexPath ip) override {
        // The cast also gives null when nothing was dequeued, so one check covers both a missing
        // cell and a cell of another type.
        auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(t.dequeueReusableCell("Cell"));
        if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, "Cell");
        const CwRow& r = rows[size_t(ip.row)];
        cell->textLabel()->setText(r.name);
        // A reused cell still carries its previous row's values. Image, delegate and index path
        // are therefore set or cleared every time; otherwise a row without an image could show the
        // one of an earlier row.
        cell->imageView()->setImage(r.withImage ? CwHeadImage(60) : nullptr);
        if (r.withDelegate)
            cell->setDelegate(std::dynamic_pointer_cast<BaseTableCellDelegate>(sharedController()));
        else
            cell->setDelegate({});
        cell->setIndexPath(r.withIndexPath ? std::optional(ip) : std::nullopt);
        return cell;
    }
    void cellImageViewLongPressAtIndexPath(kit::IndexPath ip) override { pressed.push_back(ip); }
    void didSelectRow(kit::TableView& t, kit::IndexPath ip) override {
        selected.push_back(ip);
        // Clearing the selection at once lets a later tap start from a list with no selected row.
        t.deselectRow(ip, false);
    }
    std::vector<kit::IndexPath> selected;
};

class BaseTableViewCellTest : public kit::UiTest {
protected:
    // The rows and the height must be in place before the controller is shown, because the table
    // asks for them while it loads. Calling view() makes sure viewDidLoad has created the table
    // before reloadData uses it, and the layout pass then puts the cells in place.
    void show(std::vector<CwRow> rows, double height = 50) {
        screen = std::make_shared<CwListScreen>();
        screen->rows = std::move(rows);
        screen->rowHeight = height;
        window->setRootViewController(screen);
        driver->pump();
        screen->view();
        screen->table->reloadData();
        window->layoutIfNeeded();
    }
    // Asks the table for its cell instead of calling the screen's data source method, which would
    // dequeue or build another one.
    std::shared_ptr<BaseTableViewCell> cell(int row) {
        return std::dynamic_pointer_cast<BaseTableViewCell>(screen->table->cellForRow({0, row}));
    }
    std::shared_ptr<CwListScreen> screen;
};

TEST_F(BaseTableViewCellTest, LaysOutImageTextAndBottomLine) {
    // Sixty wide letters push the label against its right limit, where a width taken from the text
    // alone would leave the row.
    const std::string longName(60, 'w');
    struct Case {
        CwRow row;
        double height;
    };
    const std::vector<Case> cases = {
        {{"alice", true}, 50},
        {{"bob", false}, 50},
        {{longName, true}, 50},
        {{longName, false}, 50},
        {{"张三", true}, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.name.substr(0, 8) + (c.row.withImage ? " image" : " no image") + " h=" +
                     std::to_string(c.height));
        show({c.row}, c.height);
        auto cl = cell(0);
        ASSERT_TRUE(cl);
        cl->layoutIfNeeded();
        const kit::Rect content = cl->contentView()->bounds();
        // The image frame does not depend on the row height. It is centred in a row of 50, since 8
        // + 34 + 8 = 50, but stays at y 8 in the row of 72.
        EXPECT_EQ(cl->imageView()->frame(), kit::Rect(10, 8, 34, 34));
        EXPECT_EQ(cl->imageView()->isHidden(), !c.row.withImage);
        const kit::Rect label = cl->textLabel()->frame();
        // 54 is the image's left edge 10, its width 34 and a gap of 10. Rows without an image keep
        // the same start, so the names line up.
        EXPECT_EQ(label.minX(), 54);
        EXPECT_GT(label.width(), 0);
        EXPECT_LE(label.maxX(), content.width() - 15) << "the text stays on the row";
        EXPECT_EQ(label.height(), c.height);
        EXPECT_EQ(cl->textLabel()->text(), c.row.name);
        // The line takes the last point of the row: y 49 for a height of 50 and y 71 for a height
        // of 72.
        EXPECT_EQ(cl->bottomLineView()->frame(), kit::Rect(0, c.height - 1, content.width(), 1));
        EXPECT_TRUE(driver->isVisible(*cl->bottomLineView()));
    }
}

TEST_F(BaseTableViewCellTest, TheBottomLineFollowsARowThatChangesSize) {
    show({{"alice"}});
    auto cl = cell(0);
    ASSERT_TRUE(cl);
    screen->rowHeight = 80;
    screen->table->reloadData();
    window->layoutIfNeeded();
    // The cell is fetched again because a reload may put another instance in the row.
    cl = cell(0);
    cl->layoutIfNeeded();
    EXPECT_EQ(cl->bottomLineView()->frame(), kit::Rect(0, 79, cl->contentView()->bounds().width(), 1));
    cl->setFrame(kit::Rect(0, 0, 568, 80));  // turned sideways
    cl->layoutIfNeeded();
    EXPECT_EQ(cl->bottomLineView()->frame(), kit::Rect(0, 79, cl->contentView()->bounds().width(), 1));
    // The line was compared with the content view's own width, so this fixed number is needed to
    // show that the content view itself followed the new frame.
    EXPECT_EQ(cl->contentView()->bounds().width(), 568);
}

TEST_F(BaseTableViewCellTest, ALongPressAnywhereOnTheRowIsReportedOnce) {
    show({{"alice"}, {"bob"}, {"carl", false}});
    // On the image (which takes no touches itself: the press lands on the row),
    // held well past the press duration: still one report.
    driver->longPress(*cell(1)->imageView(), 3.0);
    // Index paths are written as section, then row, so {0, 1} is the second row, "bob".
    EXPECT_EQ(screen->pressed, (std::vector<kit::IndexPath>{{0, 1}}));
    // On the text (labels take no touches either), and on a row without an image.
    driver->longPress(*cell(0)->textLabel());
    driver->longPress(*cell(2)->textLabel(), 1.5);
    EXPECT_EQ(screen->pressed, (std::vector<kit::IndexPath>{{0, 1}, {0, 0}, {0, 2}}));
    EXPECT_TRUE(screen->selected.empty()) << "a long press does not also open the row";
    // A short tap is no long press.
    screen->pressed.clear();
    // The tap comes before a long press on another row. If the tap had counted as a press, {0, 0}
    // would stand in the list ahead of {0, 2}.
    ASSERT_TRUE(driver->tap(*cell(0)));
    ASSERT_TRUE(driver->longPress(*cell(2)));  // sentinel
    EXPECT_EQ(screen->pressed, (std::vector<kit::IndexPath>{{0, 2}}));
    EXPECT_EQ(screen->selected, (std::vector<kit::IndexPath>{{0, 0}})) << "the tap selected its row";
}

TEST_F(BaseTableViewCellTest, ARowWithoutDelegateOrIndexPathReportsNothing) {
    // The flags after the name are image, delegate and index path, so the first two rows lack one
    // part each. The complete third row proves that presses do arrive, which gives the silence of
    // the others a meaning.
    show({{"no delegate", true, false, true}, {"no index", true, true, false}, {"sentinel"}});
    ASSERT_TRUE(driver->longPress(*cell(0)));
    ASSERT_TRUE(driver->longPress(*cell(1)));
    ASSERT_TRUE(driver->longPress(*cell(2)));
    EXPECT_EQ(screen->pressed, (std::vector<kit::IndexPath>{{0, 2}}));
}

TEST_F(BaseTableViewCellTest, TheCellDoesNotKeepItsDelegateAlive) {
    auto cellAlone = std::make_shared<BaseTableViewCell>();
    std::weak_ptr<CwListScreen> gone;
    {
        auto delegate = std::make_shared<CwListScreen>();
        cellAlone->setDelegate(delegate);
        // With an index path set, the missing delegate is the one reason left for the press below
        // to report nothing.
        cellAlone->setIndexPath(kit::IndexPath{0, 0});
        gone = delegate;
    }
    // The local pointer has gone out of scope, so the screen could still be alive here only if the
    // cell held a strong reference to it.
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(cellAlone->delegate());
    // A press on a cell whose delegate is gone reports to nobody and does not crash.
    cellAlone->setFrame(kit::Rect(0, 100, 320, 50));
    window->addSubview(cellAlone);
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->longPress(*cellAlone));
}

TEST_F(BaseTableViewCellTest, RendersTheRows) {
    show({{"alice"}, {"张三"}, {"no head image", false}, {std::string(50, 'm')}, {std::string(50, 'm'), false}});
    const std::string path = CwShotDir() + "/base-table-view-cell.png";
    ASSERT_TRUE(driver->screenshot(path, 2));
    // The picture is not compared with anything; the test shows that these rows can be drawn and
    // leaves an image to look at.
    EXPECT_TRUE(fs::exists(path));
}

// ---------------------------------------------------------------------------
// A searchable list as the chat module's screens build it: the bar as the
// table's header, the search display over the table, each text change
// filtered by the search-as-you-type filter into the display's results.
class CwSearchScreen : public kit::ViewController,
                       public kit::TableViewDataSource,
                       public kit::TableViewDelegate,
                       public kit::SearchBarDelegate {
public:
    // Upper and lower case, Latin and Chinese names are mixed so that one query can show case
    // folding and another a match on a Chinese character.
    std::vector<std::string> names{"amy", "Anna", "bob", "carl", "Dan", "张三", "张伟", "李四"};
    std::shared_ptr<kit::TableView> table;
    std::shared_ptr<EMSearchBar> searchBar;
    std::shared_ptr<EMSearchDisplayController> searchController;
    std::vector<std::string> opened;
    std::string lastSearched;  // the text whose results the display shows
    // Read once in viewDidLoad, so it has to be set before the view loads; a later change has no
    // effect.
    bool withHooks = true;

    void viewDidLoad() override {
        auto self = std::dynamic_pointer_cast<CwSearchScreen>(sharedController());
        table = std::make_shared<kit::TableView>(CwBelowStatusBar(*view()));
        table->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
        searchBar = std::make_shared<EMSearchBar>(kit::Rect(0, 0, view()->bounds().width(), 44));
        searchBar->setBackgroundColor(kit::Color::rgb255(240, 240, 240));
        searchBar->setDelegate(std::static_pointer_cast<kit::SearchBarDelegate>(self));
        table->setTableHeaderView(searchBar);
        view()->addSubview(table);
        searchController = EMSearchDisplayController::make(searchBar, self);
        if (!withHooks) return;
        // The screen owns the search controller and the controller holds these hooks. A strong
        // pointer captured in them would close a cycle, and the screen would never be freed.
        std::weak_ptr<CwSearchScreen> weak = self;
        searchController->cellForRowAtIndexPathCompletion = [weak](kit::TableView& t, kit::IndexPath ip) {
            auto s = weak.lock();
            auto cell = t.dequeueReusableCell("ContactListCell");
            if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, "ContactListCell");
            cell->imageView()->setImage(CwHeadImage(40));
            // any_cast needs the exact stored type. The filter callback below fills the results
            // from std::string values; storing another type there would make this throw
            // std::bad_any_cast.
            cell->textLabel()->setText(std::any_cast<std::string>(s->searchController->resultsSource()[size_t(ip.row)]));
            return cell;
        };
        searchController->heightForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath) { return 50.0; };
        searchController->didSelectRowAtIndexPathCompletion = [weak](kit::TableView& t, kit::IndexPath ip) {
            auto s = weak.lock();
            t.deselectRow(ip, true);
            // The row counts within the filtered results and not within names, so the opened name
            // has to be looked up in resultsSource.
            s->opened.push_back(std::any_cast<std::string>(s->searchController->resultsSource()[size_t(ip.row)]));
        };
    }
    int numberOfRows(kit::TableView&, int) override { return int(names.size()); }
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 50; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& t, kit::IndexPath ip) override {
        auto cell = t.dequeueReusableCell("Cell");
        if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, "Cell");
        cell->imageView()->setImage(CwHeadImage(40));
        cell->textLabel()->setText(names[size_t(ip.row)]);
        return cell;
    }
    void searchBarTextDidBeginEditing(kit::SearchBar& bar) override { bar.setShowsCancelButton(true, true); }
    // Passes the whole list and the new text to the shared filter, which answers through the
    // callback. The callback hands the matches to the search controller and reloads its table,
    // since the controller's table has no other link to this list.
    void searchBarTextDidChange(kit::SearchBar&, const std::string& text) override {
        std::weak_ptr<CwSearchScreen> weak = std::dynamic_pointer_cast<CwSearchScreen>(sharedController());
        RealtimeSearchUtil::currentUtil().realtimeSearchWithSource(
            names, text, [weak, text](const std::vector<std::string>& found) {
                // The answer may come after the screen has been destroyed, so the weak pointer is
                // checked before use.
                auto s = weak.lock();
                if (!s) return;
                s->searchController->setResultsSource(std::vector<std::any>(found.begin(), found.end()));
                s->searchController->searchResultsTableView()->reloadData();
                // Set last, because the fixture's search() waits for this value and reads the rows
                // right after it; set any earlier, it would announce results that are not yet in
                // the table.
                s->lastSearched = text;
            });
    }
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override {
        bar.setText("");
        bar.setShowsCancelButton(false, true);
    }
};

class EMSearchDisplayTest : public kit::UiTest {
protected:
    void show(bool withHooks = true) {
        screen = std::make_shared<CwSearchScreen>();
        // Has to come before the controller is given to the window, since viewDidLoad decides
        // there whether to install the hooks.
        screen->withHooks = withHooks;
        window->setRootViewController(screen);
        driver->pump();
        screen->view();
        window->layoutIfNeeded();
    }
    // Types and waits for the filter's answer to the whole text in the field.
    void search(const std::string& text) {
        // A failed ASSERT in a helper leaves just the helper, so the calling test goes on and its
        // own checks then run on old rows.
        ASSERT_TRUE(driver->type(*screen->searchBar->textField(), text));
        // Typing adds to what the field already holds: after "a", typing "n" makes the text "an",
        // and that is the answer to wait for.
        const std::string whole = screen->searchBar->text();
        // Comparing the text ignores late answers to earlier queries. A query equal to the last
        // answered one passes at once, because lastSearched already holds it.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return screen->lastSearched == whole; }, 60));
        window->layoutIfNeeded();
    }
    // Cells the table counts as visible can still be covered or hidden with their table, so each
    // one is also checked with the driver before its text is taken.
    std::vector<std::string> shownRows(kit::TableView& t) {
        std::vector<std::string> out;
        for (auto& ip : t.indexPathsForVisibleRows())
            if (driver->isVisible(*t.cellForRow(ip))) out.push_back(t.cellForRow(ip)->textLabel()->text());
        return out;
    }
    std::shared_ptr<CwSearchScreen> screen;
};

TEST_F(EMSearchDisplayTest, TheBarShowsThePlaceholderInAPlainRoundedField) {
    show();
    auto field = screen->searchBar->textField();
    EXPECT_EQ(kit::TestDriver::textOf(*field), "搜索");
    EXPECT_TRUE(driver->findByText("搜索"));
    // The field keeps a margin of 8 on every side of the 320x44 bar, which leaves 304x28.
    EXPECT_EQ(field->frame(), kit::Rect(8, 8, 320 - 16, 44 - 16));
    EXPECT_EQ(field->borderStyle(), kit::TextBorderStyle::None);
    EXPECT_EQ(field->layer().cornerRadius(), 6);
    EXPECT_EQ(field->backgroundColor(), kit::Color::white());
    EXPECT_FALSE(screen->searchBar->backgroundView()->superviewPtr()) << "the bar's own background is gone";
    EXPECT_EQ(screen->searchController->searchResultsTitle(), "搜索结果");
    ASSERT_TRUE(driver->screenshot(CwShotDir() + "/search-bar.png", 2));
}

TEST_F(EMSearchDisplayTest, TypingShowsTheFilteredRowsAndCancelEndsTheSearch) {
    show();
    auto results = screen->searchController->searchResultsTableView();
    search("a");
    EXPECT_TRUE(screen->searchController->isActive());
    EXPECT_TRUE(screen->searchController->showsResults());
    EXPECT_EQ(shownRows(*results), (std::vector<std::string>{"amy", "Anna", "carl", "Dan"})) << "case does not count";
    search("n");  // the field now holds "an"
    // "Dan" stays although it does not begin with "an", so the filter matches inside a name and
    // not just at its start.
    EXPECT_EQ(shownRows(*results), (std::vector<std::string>{"Anna", "Dan"}));
    // Two presses remove "an"; otherwise the next search would look for "an张" and find nothing.
    ASSERT_TRUE(driver->pressBackspace());
    ASSERT_TRUE(driver->pressBackspace());
    search("张");
    EXPECT_EQ(shownRows(*results), (std::vector<std::string>{"张三", "张伟"}));
    for (auto& ip : results->indexPathsForVisibleRows())
        EXPECT_EQ(results->rectForRow(ip).height(), 50);
    const std::string path = CwShotDir() + "/search-display.png";
    ASSERT_TRUE(driver->screenshot(path, 2));

    ASSERT_TRUE(driver->tapRow(*results, {0, 1}));
    // Row 1 of the results is 张伟, while row 1 of the full list is "Anna", so this also proves that
    // the tap was resolved against the filtered rows.
    EXPECT_EQ(screen->opened, (std::vector<std::string>{"张伟"}));

    ASSERT_TRUE(screen->searchBar->cancelButton());
    ASSERT_TRUE(driver->tap(*screen->searchBar->cancelButton()));
    // Gives the animations started by the cancel button time to finish before the end state is
    // checked.
    driver->advance(0.5);
    EXPECT_FALSE(screen->searchController->isActive());
    EXPECT_FALSE(screen->searchController->showsResults());
    EXPECT_FALSE(driver->isVisible(*results));
    EXPECT_EQ(screen->searchBar->text(), "");
    EXPECT_FALSE(screen->searchBar->isFirstResponder());
    EXPECT_EQ(shownRows(*screen->table).size(), screen->names.size()) << "the list shows everyone again";
}

TEST_F(EMSearchDisplayTest, WithoutHooksEachResultIsAnEmptyDefaultRowThatDoesNothing) {
    show(false);
    auto results = screen->searchController->searchResultsTableView();
    search("a");
    // The four matches for "a" are amy, Anna, carl and Dan. The controller still gets its results
    // without hooks, because the screen's text callback fills them.
    ASSERT_EQ(screen->searchController->resultsSource().size(), 4u);
    const auto rows = results->indexPathsForVisibleRows();
    ASSERT_EQ(rows.size(), 4u);
    for (auto& ip : rows) {
        auto cell = results->cellForRow(ip);
        EXPECT_TRUE(std::dynamic_pointer_cast<BaseTableViewCell>(cell));
        EXPECT_EQ(cell->reuseIdentifier(), "ContactListCell");
        EXPECT_EQ(cell->textLabel()->text(), "");
        EXPECT_EQ(results->rectForRow(ip).height(), 50);
    }
    // The editing style is Delete by default, yet without a canEditRowAtIndexPath hook no row
    // accepts the swipe: the style alone does not allow editing.
    EXPECT_EQ(screen->searchController->editingStyle(), kit::TableViewCellEditingStyle::Delete);
    EXPECT_FALSE(driver->swipeToDelete(*results, {0, 0})) << "no result row can be edited";
    EXPECT_TRUE(driver->tapRow(*results, {0, 1}));
    EXPECT_EQ(screen->searchController->resultsSource().size(), 4u) << "the controller never changes the results";

    // Emptied by the screen and reloaded: no rows.
    screen->searchController->resultsSource().clear();
    results->reloadData();
    window->layoutIfNeeded();
    EXPECT_TRUE(results->indexPathsForVisibleRows().empty());
}

TEST_F(EMSearchDisplayTest, HooksDecideEditingAndAMissingCellFallsBackToTheDefault) {
    show(false);
    auto& sc = *screen->searchController;
    // The hooks are set on the loaded controller but before the search, so they are in place when
    // the first result rows are built. Rows 0 and 1 differ in editing and height, which shows that
    // the index path reaches the hooks.
    sc.canEditRowAtIndexPath = [](kit::TableView&, kit::IndexPath ip) { return ip.row == 0; };
    sc.cellForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath) {
        // A null cell stands for a hook that has nothing to offer; the controller then has to
        // supply its own default cell, as it does when no hook is set.
        return std::shared_ptr<kit::TableViewCell>();
    };
    sc.heightForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath ip) { return ip.row == 0 ? -5.0 : 60.0; };
    std::vector<std::string> events;
    // The hook holds the local list by reference, so rows must not be selected through it once
    // this test has returned.
    sc.didSelectRowAtIndexPathCompletion = [&](kit::TableView&, kit::IndexPath ip) {
        events.push_back("select " + ip.toString());
    };
    sc.didDeselectRowAtIndexPathCompletion = [&](kit::TableView&, kit::IndexPath ip) {
        events.push_back("deselect " + ip.toString());
    };
    auto results = sc.searchResultsTableView();
    search("a");
    ASSERT_EQ(results->indexPathsForVisibleRows().size(), 4u);
    EXPECT_TRUE(std::dynamic_pointer_cast<BaseTableViewCell>(results->cellForRow({0, 0})));
    EXPECT_EQ(results->rectForRow({0, 0}).height(), 50) << "an unusable height gets the default";
    EXPECT_EQ(results->rectForRow({0, 1}).height(), 60);
    EXPECT_FALSE(driver->swipeToDelete(*results, {0, 1}));
    EXPECT_TRUE(driver->swipeToDelete(*results, {0, 0}));
    // The swipe on row 0 succeeds, but the count stays at four: the row goes away only if the
    // screen removes it from the results itself.
    EXPECT_EQ(sc.resultsSource().size(), 4u) << "a committed edit is the screen's to handle";
    // The controller does not deselect by itself: a second row's tap deselects the first.
    ASSERT_TRUE(driver->tapRow(*results, {0, 2}));
    ASSERT_TRUE(driver->tapRow(*results, {0, 3}));
    // The deselect of row 2 comes before the select of row 3, so a screen that keeps state per
    // selected row can drop the old one first.
    EXPECT_EQ(events, (std::vector<std::string>{"select [0,2]", "deselect [0,2]", "select [0,3]"}));
}

TEST_F(EMSearchDisplayTest, TheCancelButtonCanBeRenamedOnceItExists) {
    show();
    screen->searchBar->setCancelButtonTitle("完成");  // no cancel button yet: nothing happens
    EXPECT_FALSE(screen->searchBar->cancelButton());
    // Typing an empty string changes no text but starts editing, and the screen's
    // searchBarTextDidBeginEditing then shows the cancel button.
    ASSERT_TRUE(driver->type(*screen->searchBar->textField(), ""));
    ASSERT_TRUE(screen->searchBar->cancelButton());
    // The button appears with its default title, so the name given before it existed was not kept
    // for later.
    EXPECT_TRUE(driver->findByText("取消"));
    // The width is taken under the two-character title, to be compared with the one under the
    // four-character title.
    const double before = screen->searchBar->cancelButton()->frame().width();
    screen->searchBar->setCancelButtonTitle("完成搜索");
    // The new widths of button and field take effect in a layout pass, so it has to run before the
    // frames are compared.
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->findByText("完成搜索"));
    EXPECT_FALSE(driver->findByText("取消"));
    // The button grew to its new title and the field gave way.
    auto cancel = screen->searchBar->cancelButton();
    EXPECT_GT(cancel->frame().width(), before);
    EXPECT_LE(screen->searchBar->textField()->frame().maxX(), cancel->frame().minX());
}

}  // namespace
