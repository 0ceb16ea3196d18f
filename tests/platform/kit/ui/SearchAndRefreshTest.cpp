/*
 * Runs a contact list screen with search and pull to refresh through a simulated user. One screen
 * object is data source and delegate for two tables, its own list and the search results, and
 * tells them apart by address. Text typed into the bar is filtered into `results`, which the
 * results table reads when it reloads; scroll events of the main table are passed on to the
 * refresh control. Callbacks the tests care about are appended to `calls`, which they clear before
 * a step and compare afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/SearchDisplayController.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/ViewController.h"
#include "UiTest.h"

namespace kit {
namespace {

// A contact list as the screens build it: a table with the search bar as its header, a search
// display whose results come from the same data source, and a pull-to-refresh control fed by
// the table's scroll events.
class ContactsScreen : public ViewController,
                       public TableViewDataSource,
                       public TableViewDelegate,
                       public SearchBarDelegate,
                       public SearchDisplayDelegate,
                       public RefreshControlDelegate {
public:
    // Two names contain 张 and one of them contains 三, so a search can give two rows or narrow to
    // one.
    std::vector<std::string> contacts{"Amy", "Anna", "Bob", "Carl", "张三", "张伟", "李四"};
    // Written by the text callback and read by the results table, which shows a change only after
    // it reloads.
    std::vector<std::string> results;
    std::shared_ptr<TableView> table;
    std::shared_ptr<SearchBar> searchBar;
    std::shared_ptr<SearchDisplayController> display;
    std::shared_ptr<RefreshControl> refresh;
    std::vector<std::string> calls;
    // The answer to the search display when it asks whether to reload; a test sets it to false to
    // hold the table back.
    bool reloadResults = true;

    void viewDidLoad() override {
        // The setters take shared pointers, so the screen has to be owned by one itself, as SetUp
        // does with make_shared. The casts below all share that ownership.
        auto self = std::dynamic_pointer_cast<ContactsScreen>(sharedController());
        table = std::make_shared<TableView>(view()->bounds());
        table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        searchBar = std::make_shared<SearchBar>(Rect(0, 0, 320, 44));
        searchBar->setPlaceholder("搜索");
        searchBar->setDelegate(std::static_pointer_cast<SearchBarDelegate>(self));
        table->setTableHeaderView(searchBar);
        view()->addSubview(table);
        display = SearchDisplayController::make(searchBar, self);
        display->setDelegate(std::static_pointer_cast<SearchDisplayDelegate>(self));
        display->setSearchResultsDataSource(std::static_pointer_cast<TableViewDataSource>(self));
        display->setSearchResultsDelegate(std::static_pointer_cast<TableViewDelegate>(self));
        refresh = std::make_shared<RefreshControl>();
        refresh->setDelegate(std::static_pointer_cast<RefreshControlDelegate>(self));
        // As a subview of the table the control moves with the content, so pulling the list down
        // brings it into view.
        table->addSubview(refresh);
    }
    // Compares addresses, since both tables use the same callbacks. The table gets its data source
    // before `display` is made, so the null check lets early questions fall through to the full
    // contact list.
    bool isResults(const TableView& t) const { return display && &t == display->searchResultsTableView().get(); }
    const std::vector<std::string>& rows(const TableView& t) const { return isResults(t) ? results : contacts; }

    int numberOfRows(TableView& t, int) override { return int(rows(t).size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        const char* id = isResults(t) ? "ContactListCell" : "Cell";
        auto cell = t.dequeueReusableCell(id);
        // Dequeuing gives null when there is no cell to reuse. The text is set in both cases,
        // because a reused cell may still carry another row's name.
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, id);
        cell->textLabel()->setText(rows(t)[size_t(ip.row)]);
        return cell;
    }
    void didSelectRow(TableView& t, IndexPath ip) override {
        // The prefix records which table was touched, since the same name can appear in both.
        calls.push_back(std::string(isResults(t) ? "result " : "row ") + rows(t)[size_t(ip.row)]);
    }
    // Only the main table's scrolling feeds the refresh control.
    void scrollViewDidScroll(ScrollView& s) override {
        if (&s == table.get()) refresh->scrollViewDidScroll();
    }
    void scrollViewDidEndDragging(ScrollView& s, bool) override {
        if (&s == table.get()) refresh->scrollViewDidEndDragging();
    }

    void searchBarTextDidBeginEditing(SearchBar& bar) override {
        calls.push_back("begin editing");
        // The cancel button is shown when editing begins and hidden again in the cancel callback,
        // so it is there only during a search.
        bar.setShowsCancelButton(true, true);
    }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override {
        results.clear();
        // An empty string is found in every name, so without the empty check a cleared field would
        // list all contacts. The match is case sensitive and may be anywhere in the name: "A"
        // finds Amy and Anna, but not Carl.
        for (auto& c : contacts)
            if (!text.empty() && c.find(text) != std::string::npos) results.push_back(c);
    }
    void searchBarCancelButtonClicked(SearchBar& bar) override {
        calls.push_back("cancel");
        bar.setShowsCancelButton(false, true);
    }
    void searchDisplayControllerWillBeginSearch(SearchDisplayController&) override { calls.push_back("will begin"); }
    void searchDisplayControllerDidBeginSearch(SearchDisplayController&) override { calls.push_back("did begin"); }
    void searchDisplayControllerWillEndSearch(SearchDisplayController&) override { calls.push_back("will end"); }
    void searchDisplayControllerDidEndSearch(SearchDisplayController&) override { calls.push_back("did end"); }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string&) override { return reloadResults; }

    void refreshControlDidStartRefreshing(RefreshControl&) override { calls.push_back("refresh"); }
};

class SearchAndRefreshTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<ContactsScreen>();
        window->setRootViewController(screen);
        // Lets the window take in its new root controller before the screen is used.
        driver->pump();
        screen->view();
        // The table is made in viewDidLoad, so this shows that the view has loaded. A fatal
        // failure in SetUp keeps the test body from running on a null table.
        ASSERT_TRUE(screen->table);
    }
    // Reads what the table shows now, from its visible cells, not from the data source. This is
    // how a table that was not reloaded can be told from one that was.
    std::vector<std::string> texts(TableView& t) {
        std::vector<std::string> out;
        for (auto& ip : t.indexPathsForVisibleRows()) out.push_back(t.cellForRow(ip)->textLabel()->text());
        return out;
    }
    std::shared_ptr<ContactsScreen> screen;
};

TEST_F(SearchAndRefreshTest, TheSearchDisplayShowsAResultsTableOverTheSameDataSource) {
    auto& display = *screen->display;
    auto results = display.searchResultsTableView();
    EXPECT_FALSE(display.isActive());
    ASSERT_TRUE(driver->type(*screen->searchBar->textField(), ""));  // a tap on the field starts the search
    EXPECT_TRUE(display.isActive());
    // The bar reports first and the display after it, so the screen hears of the editing before
    // the search begins.
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"begin editing", "will begin", "did begin"}));
    EXPECT_TRUE(screen->searchBar->isFirstResponder());
    ASSERT_TRUE(screen->searchBar->cancelButton());
    EXPECT_FALSE(screen->searchBar->cancelButton()->isHidden());
    EXPECT_FALSE(display.showsResults()) << "no text yet: the content is only dimmed";
    EXPECT_TRUE(driver->isVisible(*display.dimmingView()));

    ASSERT_TRUE(driver->type(*screen->searchBar->textField(), "张"));
    EXPECT_TRUE(display.showsResults());
    EXPECT_TRUE(driver->isVisible(*results));
    EXPECT_EQ(texts(*results), (std::vector<std::string>{"张三", "张伟"}));
    if (const char* dir = std::getenv("VYR_SCREENSHOT_DIR")) driver->screenshot(std::string(dir) + "/search-results.png", 2);
    // All contacts are visible at once, so the count of visible cells can be compared with the
    // whole list.
    EXPECT_EQ(texts(*screen->table).size(), screen->contacts.size()) << "the screen's table still shows everyone";
    // Below the bar, over the list.
    const Rect barInWindow = screen->searchBar->convertRect(screen->searchBar->bounds(), nullptr);
    EXPECT_EQ(results->convertRect(results->bounds(), nullptr).minY(), barInWindow.maxY());

    // The results' rows are touched through the window and told apart by the table argument.
    screen->calls.clear();
    ASSERT_TRUE(driver->tapRow(*results, {0, 1}));
    // Row 1 of the results is 张伟; in the full list row 1 is Anna, so a mix-up of the tables would
    // show.
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"result 张伟"}));

    // The display delegate can hold a reload back.
    screen->reloadResults = false;
    ASSERT_TRUE(driver->type(*screen->searchBar->textField(), "三"));
    // The filter has already cut `results` to one name, but the cells on screen are still those of
    // the last reload.
    EXPECT_EQ(texts(*results), (std::vector<std::string>{"张三", "张伟"})) << "not reloaded";
    results->reloadData();
    EXPECT_EQ(texts(*results), (std::vector<std::string>{"张三"}));

    screen->calls.clear();
    ASSERT_TRUE(driver->tap(*screen->searchBar->cancelButton()));
    // The screen's cancel callback runs first, then the display ends the search and, as the checks
    // below show, empties the bar and gives up the focus.
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"cancel", "will end", "did end"}));
    EXPECT_FALSE(display.isActive());
    EXPECT_FALSE(display.showsResults());
    EXPECT_EQ(screen->searchBar->text(), "");
    EXPECT_FALSE(screen->searchBar->isFirstResponder());
    EXPECT_TRUE(screen->searchBar->cancelButton()->isHidden());
    // The results table is taken out of the view tree, not just hidden. The local `results`
    // pointer still keeps it usable here.
    EXPECT_EQ(results->superviewPtr(), nullptr);
}

TEST_F(SearchAndRefreshTest, ATapOnTheDimmedContentEndsTheSearch) {
    ASSERT_TRUE(driver->type(*screen->searchBar->textField(), ""));
    ASSERT_TRUE(screen->display->isActive());
    ASSERT_TRUE(driver->tap(*screen->display->dimmingView()));
    EXPECT_FALSE(screen->display->isActive());
    // The dimming view lies over the list, so a tap that went through it would have logged a
    // selected row.
    EXPECT_TRUE(std::find(screen->calls.begin(), screen->calls.end(), "row Amy") == screen->calls.end())
        << "the row under the cover was not touched";
}

TEST_F(SearchAndRefreshTest, PullingFarEnoughStartsARefreshThatEndsOnRequest) {
    auto& refresh = *screen->refresh;
    auto& table = *screen->table;
    // The limit itself counts: a pull of exactly kTriggerDistance starts a refresh and one point
    // less does not.
    struct Case {
        double pull;
        bool starts;
    } cases[] = {{20, false}, {RefreshControl::kTriggerDistance - 1, false}, {RefreshControl::kTriggerDistance, true},
                 {120, true}};
    for (const Case& c : cases) {
        screen->calls.clear();
        driver->pullToRefresh(table, c.pull);
        EXPECT_EQ(refresh.isRefreshing(), c.starts) << c.pull;
        EXPECT_EQ(screen->calls, c.starts ? std::vector<std::string>{"refresh"} : std::vector<std::string>{}) << c.pull;
        if (c.starts) {
            // The top inset makes -kHeight a resting offset, so the table does not spring back and
            // cover the control while it refreshes.
            EXPECT_EQ(table.contentInset().top, RefreshControl::kHeight) << "held open while refreshing";
            EXPECT_EQ(table.contentOffset().y, -RefreshControl::kHeight);
            EXPECT_TRUE(driver->isVisible(refresh));
            if (const char* dir = std::getenv("VYR_SCREENSHOT_DIR"))
                driver->screenshot(std::string(dir) + "/refreshing.png", 2);
            // A second pull while refreshing starts nothing more.
            driver->pullToRefresh(table, 100);
            // The list was cleared at the start of the case, so the single entry is the first
            // pull's refresh.
            EXPECT_EQ(screen->calls.size(), 1u);
            // Nothing ends a refresh by itself here, and the next case has to start from a control
            // at rest.
            refresh.endRefreshing();
            EXPECT_FALSE(refresh.isRefreshing());
        }
        // Reached by both kinds of case: a short pull never opened the inset, and a finished
        // refresh has closed it again.
        EXPECT_EQ(table.contentInset().top, 0) << c.pull;
        EXPECT_EQ(table.contentOffset().y, 0) << c.pull << ": back at the top";
    }
    refresh.endRefreshing();  // not refreshing: nothing happens
    EXPECT_EQ(table.contentInset().top, 0);
}

TEST_F(SearchAndRefreshTest, ARefreshStartedFromCodeShowsItselfAndReports) {
    int changed = 0;
    // Listens as a control target next to the screen's delegate callback, so the test sees that
    // one refresh is reported once through each.
    screen->refresh->addTarget([&](Control&) { ++changed; }, ControlEvent::ValueChanged);
    screen->refresh->beginRefreshing(true);
    EXPECT_TRUE(screen->refresh->isRefreshing());
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"refresh"}));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(screen->table->contentOffset().y, -RefreshControl::kHeight) << "expanded look";
    screen->refresh->endRefreshing();
    EXPECT_EQ(screen->table->contentOffset().y, 0);
    // The results table's scrolling never reaches the control.
    ASSERT_TRUE(driver->type(*screen->searchBar->textField(), "A"));
    // Typing has just logged the start of the search, which would hide whether the pull adds
    // anything.
    screen->calls.clear();
    driver->pullToRefresh(*screen->display->searchResultsTableView(), 100);
    // The pull does reach the screen's scroll callbacks, but their address check drops events that
    // are not from the main table.
    EXPECT_TRUE(screen->calls.empty());
    EXPECT_FALSE(screen->refresh->isRefreshing());
}

}  // namespace
}  // namespace kit
