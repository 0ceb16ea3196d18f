/*
 * Fills a table from fetchPublicGroups and pushes a detail screen for the group tapped.
 * viewDidLoad builds the search bar, refresh control and search controller, then calls
 * reloadDataSource, whose answer comes back through loaded. The first load and a pull share that
 * path, with loading_ held from request to answer. Main rows index dataSource_ directly, while
 * search rows are looked up through resultAt, and both end in open.
 */
#include "VyrSDK/MessagingService/UI/groups/PublicGroupListViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"
#include "VyrSDK/MessagingService/UI/groups/GroupRows.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"


PublicGroupListViewController::PublicGroupListViewController(kit::TableViewStyle style)
    : kit::TableViewController(style) {}

std::shared_ptr<EMSearchBar> PublicGroupListViewController::searchBar() {
    view();  // loaded first: its set-up makes the bar
    // Tested after view(), because loading the view can run viewDidLoad, which calls this method
    // itself. A test made earlier would build a second bar and replace the one already set as the
    // table's header.
    if (!searchBar_) {
        searchBar_ = SearchableListParts::searchBar(
            view()->bounds().width(), std::dynamic_pointer_cast<kit::SearchBarDelegate>(sharedController()));
    }
    return searchBar_;
}

std::shared_ptr<kit::RefreshControl> PublicGroupListViewController::slimeView() {
    if (!slimeView_) {
        slimeView_ = SearchableListParts::refreshControl(
            std::dynamic_pointer_cast<kit::RefreshControlDelegate>(sharedController()));
    }
    return slimeView_;
}

std::shared_ptr<EMSearchDisplayController> PublicGroupListViewController::searchController() {
    if (!searchController_) {
        searchController_ = EMSearchDisplayController::make(searchBar(), sharedController());
        searchController_->searchResultsTableView()->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        // The closure is stored in searchController_, which the screen owns, so capturing the
        // screen strongly would make a cycle and neither would be freed.
        auto weak = kit::weakSelf(*this);
        searchController_->cellForRowAtIndexPathCompletion = [weak](kit::TableView& t, kit::IndexPath ip) {
            auto cell = GroupRows::cell(t, kResultCellIdentifier);
            auto s = weak.lock();
            auto g = s ? s->resultAt(size_t(ip.row)) : nullptr;
            // A row with no result, or one asked for after the screen has gone, falls to the
            // public head and an empty title.
            cell->imageView()->setImage(kit::Image::named(g && !g->isPublic() ? kPrivateHead : kPublicHead));
            cell->textLabel()->setText(g ? g->subject() : "");
            return std::static_pointer_cast<kit::TableViewCell>(cell);
        };
        searchController_->heightForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath) { return kRowHeight; };
        searchController_->didSelectRowAtIndexPathCompletion =
            kit::weakCallback(*this, [](Self& s, kit::TableView& t, kit::IndexPath ip) {
                t.deselectRow(ip, true);
                // Editing ends before the detail is pushed, so the keyboard does not stay up over
                // the new screen. A tap on a row without a result still deselects and closes it,
                // but opens nothing.
                s.searchBar()->endEditing(true);
                if (auto g = s.resultAt(size_t(ip.row))) s.open(g);
            });
    }
    return searchController_;
}

void PublicGroupListViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setEdgesForExtendedLayout(kit::RectEdge::None);
    setTitle("公有群组");
    auto table = tableView();
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(kit::Color::white());
    table->setTableFooterView(std::make_shared<kit::View>());
    table->setTableHeaderView(searchBar());
    table->addSubview(slimeView());
    // Called for its effect: the controller is made now with its closures set, and the returned
    // pointer is not needed.
    searchController();

    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));
    reloadDataSource();
}

void PublicGroupListViewController::reloadDataSource() {
    if (loading_) return;  // the answer on its way serves this request too
    // Set before the request goes out. If the answer came during the call itself, setting it
    // afterwards would undo the reset in loaded and block later reloads.
    loading_ = true;
    UIViewControllerHUD::showHudInView(*this, *view(), "加载数据...");
    im::Client::shared()->fetchPublicGroups(kit::weakCallback(
        *this, [](Self& s, std::vector<im::GroupPtr> groups, im::OptError e) { s.loaded(std::move(groups), e); }));
}

// The flag and the overlay are cleared before the error is looked at, so a failed load still
// leaves the screen ready for another pull. A successful but empty answer does empty the table.
void PublicGroupListViewController::loaded(std::vector<im::GroupPtr> groups, const im::OptError& error) {
    loading_ = false;
    UIViewControllerHUD::hideHud(*this);
    if (error) {
        UIViewControllerHUD::showHint(*this, kLoadFailed);
        return;
    }
    dataSource_ = std::move(groups);
    tableView()->reloadData();
}

std::shared_ptr<kit::TableViewCell> PublicGroupListViewController::cellForRow(kit::TableView& table,
                                                                             kit::IndexPath ip) {
    auto cell = GroupRows::cell(table, kCellIdentifier);
    cell->imageView()->setImage(kit::Image::named(kPublicHead));
    // With three groups, rows 0 to 2 are valid; row 3 or -1 gets a cell with an empty title
    // instead of reading past the vector.
    const bool valid = ip.row >= 0 && size_t(ip.row) < dataSource_.size();
    cell->textLabel()->setText(valid ? PublicGroupDetailViewController::displayName(*dataSource_[size_t(ip.row)]) : "");
    return cell;
}

// The group must not be null: didSelectRow checks the row range and the search closure tests its
// result first. The detail screen is handed the id and a title, not the group object. Without a
// navigation controller nothing is shown.
void PublicGroupListViewController::open(const im::GroupPtr& group) {
    auto detail = std::make_shared<PublicGroupDetailViewController>(group->groupId());
    detail->setTitle(group->subject());
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void PublicGroupListViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row >= 0 && size_t(ip.row) < dataSource_.size()) open(dataSource_[size_t(ip.row)]);
}

void PublicGroupListViewController::scrollViewDidScroll(kit::ScrollView&) {
    // Reads the field, not slimeView(), so scrolling before the control exists is ignored instead
    // of creating it.
    if (slimeView_) slimeView_->scrollViewDidScroll();
}

void PublicGroupListViewController::scrollViewDidEndDragging(kit::ScrollView&, bool) {
    if (slimeView_) slimeView_->scrollViewDidEndDragging();
}

void PublicGroupListViewController::refreshControlDidStartRefreshing(kit::RefreshControl& control) {
    reloadDataSource();
    // The pull indicator closes at once, whether a request was started or one was already out; the
    // overlay shows the wait.
    control.endRefreshing();
}

im::GroupPtr PublicGroupListViewController::resultAt(size_t row) const {
    return GroupRows::resultAt(searchController_.get(), row);
}

void PublicGroupListViewController::searchBarTextDidBeginEditing(kit::SearchBar& bar) {
    SearchableListParts::searchBegan(bar);
}

void PublicGroupListViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
    GroupRows::searchBySubject(dataSource_, text, searchController());
}

void PublicGroupListViewController::searchBarSearchButtonClicked(kit::SearchBar& bar) { bar.resignFirstResponder(); }

void PublicGroupListViewController::searchBarCancelButtonClicked(kit::SearchBar& bar) {
    SearchableListParts::searchCancelled(bar);
}
