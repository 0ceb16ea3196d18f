/*
 * Shows the messaging library's groups and opens a chat for the one tapped. Rows arrive by two
 * routes: reloadDataSource copies the library's local list at load and on delegate calls without
 * an error, while a pull goes through fetchMyGroups to fetched, which installs the answer itself.
 * viewDidLoad registers the screen as a delegate and sets registered_, which the destructor reads
 * to undo it. Main rows and search results both take their cells from groupCell and lead to
 * openChat.
 */
#include "VyrSDK/MessagingService/UI/groups/lists/GroupListViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/groups/CreateGroupViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupRows.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupListViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"


namespace {

// Sets the head but not the title, because the callers differ there: the main table uses
// displayName, the search rows the subject. A null group gets the private head.
std::shared_ptr<BaseTableViewCell> groupCell(kit::TableView& table, const char* identifier, const im::GroupPtr& g) {
    auto cell = GroupRows::cell(table, identifier);
    using List = GroupListViewController;
    cell->imageView()->setImage(kit::Image::named(g && g->isPublic() ? List::kPublicHead : List::kPrivateHead));
    return cell;
}

std::shared_ptr<kit::BarButtonItem> imageItem(const char* image, std::function<void(kit::Control&)> action) {
    auto button = std::make_shared<kit::Button>(kit::Rect(0, 0, 50, 44));
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    // The button keeps the action and ends up in the screen's own navigation item, so callers pass
    // weak callbacks; a strong capture of the screen would keep it alive through its own bar.
    button->addTarget(std::move(action), kit::ControlEvent::TouchUpInside);
    return std::make_shared<kit::BarButtonItem>(button);
}

}  // namespace

GroupListViewController::GroupListViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

// A screen whose view never loaded has nothing to take back, so the client is not touched. The raw
// pointer is used because no shared_ptr to this object can be obtained once destruction has begun.
GroupListViewController::~GroupListViewController() {
    if (registered_)
        if (auto library = im::Client::shared()) library->removeDelegate(this);
}

std::shared_ptr<EMSearchBar> GroupListViewController::searchBar() {
    if (!searchBar_)
        searchBar_ = SearchableListParts::searchBar(
            view()->bounds().width(), std::dynamic_pointer_cast<kit::SearchBarDelegate>(sharedController()));
    return searchBar_;
}

std::shared_ptr<kit::RefreshControl> GroupListViewController::slimeView() {
    if (!slimeView_)
        slimeView_ = SearchableListParts::refreshControl(
            std::dynamic_pointer_cast<kit::RefreshControlDelegate>(sharedController()));
    return slimeView_;
}

std::shared_ptr<EMSearchDisplayController> GroupListViewController::searchController() {
    if (!searchController_) {
        searchController_ = EMSearchDisplayController::make(searchBar(), sharedController());
        searchController_->searchResultsTableView()->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        auto weak = kit::weakSelf(*this);
        searchController_->cellForRowAtIndexPathCompletion = [weak](kit::TableView& t, kit::IndexPath ip) {
            auto s = weak.lock();
            auto g = s ? s->resultAt(size_t(ip.row)) : nullptr;
            // The group is looked up before the cell is made, since the head depends on it. When
            // the screen or the result is gone, the row is blank with the private head.
            auto cell = groupCell(t, kResultCellIdentifier, g);
            cell->textLabel()->setText(g ? g->subject() : "");
            return std::static_pointer_cast<kit::TableViewCell>(cell);
        };
        searchController_->heightForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath) {
            return kRowHeight;
        };
        searchController_->didSelectRowAtIndexPathCompletion =
            kit::weakCallback(*this, [](Self& s, kit::TableView& t, kit::IndexPath ip) {
                t.deselectRow(ip, true);
                s.searchBar()->endEditing(true);
                // Passes false, so the chat's title is not set here; a tap in the main table
                // passes true and sets the subject.
                if (auto g = s.resultAt(size_t(ip.row))) s.openChat(g, false);
            });
    }
    return searchController_;
}

void GroupListViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setEdgesForExtendedLayout(kit::RectEdge::None);
    setTitle("群组");
    if (auto library = im::Client::shared()) {
        // Removed before being added, so that running this set-up again does not leave the screen
        // registered twice and refilled twice per change.
        library->removeDelegate(this);
        library->addDelegate(std::dynamic_pointer_cast<im::ChatDelegate>(sharedController()));
        // Stays false when there is no client, and the destructor then skips the removal.
        registered_ = true;
    }

    auto table = tableView();
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(kit::Color::white());
    table->setTableFooterView(std::make_shared<kit::View>());
    table->setTableHeaderView(searchBar());
    table->addSubview(slimeView());
    searchController();

    navigationItem().setRightBarButtonItems(
        {imageItem(kCreateImage, kit::weakCallback(*this, [](Self& s, kit::Control&) { s.createGroup(); })),
         imageItem(kPublicGroupsImage,
                   kit::weakCallback(*this, [](Self& s, kit::Control&) { s.showPublicGroupList(); }))});
    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));
    // Comes after the registration, so a change reported between reading the list and registering
    // cannot be missed.
    reloadDataSource();
}

// Without a client the list becomes empty. The table is touched only once the view is loaded; an
// earlier call just stores the rows.
void GroupListViewController::reloadDataSource() {
    auto library = im::Client::shared();
    dataSource_ = library ? library->groups() : std::vector<im::GroupPtr>{};
    if (isViewLoaded()) tableView()->reloadData();
}

void GroupListViewController::showPublicGroupList() {
    auto list = std::make_shared<PublicGroupListViewController>(kit::TableViewStyle::Plain);
    if (auto nav = navigationController()) nav->pushViewController(list, true);
}

void GroupListViewController::createGroup() {
    auto form = std::make_shared<CreateGroupViewController>();
    // Set before the push, so the form already has the nicks when it comes on screen. An unset map
    // is passed on as unset.
    form->setDictNicks(dictNicks_);
    if (auto nav = navigationController()) nav->pushViewController(form, true);
}

std::shared_ptr<kit::TableViewCell> GroupListViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
    // A row outside the list becomes a null group: with two groups, row 1 is real, and row 2 gives
    // an empty title.
    const bool valid = ip.row >= 0 && size_t(ip.row) < dataSource_.size();
    auto g = valid ? dataSource_[size_t(ip.row)] : nullptr;
    auto cell = groupCell(table, kCellIdentifier, g);
    cell->textLabel()->setText(g ? PublicGroupDetailViewController::displayName(*g) : "");
    return cell;
}

// The group must not be null; both callers make sure of it. Without a navigation controller the
// chat is made but not shown.
void GroupListViewController::openChat(const im::GroupPtr& group, bool withTitle) {
    auto chat = ChatViewController::initWithChatter(group->groupId(), true);
    if (withTitle) chat->setTitle(group->subject());
    if (auto nav = navigationController()) nav->pushViewController(chat, true);
}

void GroupListViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row >= 0 && size_t(ip.row) < dataSource_.size()) openChat(dataSource_[size_t(ip.row)], true);
}

void GroupListViewController::scrollViewDidScroll(kit::ScrollView&) {
    if (slimeView_) slimeView_->scrollViewDidScroll();
}

void GroupListViewController::scrollViewDidEndDragging(kit::ScrollView&, bool) {
    if (slimeView_) slimeView_->scrollViewDidEndDragging();
}

void GroupListViewController::refreshControlDidStartRefreshing(kit::RefreshControl& control) {
    // Ended before the early return, so the control closes also when a fetch is already out or
    // there is no client.
    control.endRefreshing();
    auto library = im::Client::shared();
    if (fetching_ || !library) return;  // the answer on its way serves this pull too
    // Raised before the call, so that an answer delivered during it is not overwritten, which
    // would leave later pulls ignored.
    fetching_ = true;
    library->fetchMyGroups(kit::weakCallback(
        *this, [](Self& s, std::vector<im::GroupPtr> groups, im::OptError e) { s.fetched(std::move(groups), e); }));
}

// Lowers the flag on success and failure alike, so the next pull can ask again. The rows come from
// the answer, not from library->groups(); the next delegate call without an error replaces them
// with the local list.
void GroupListViewController::fetched(std::vector<im::GroupPtr> groups, const im::OptError& error) {
    fetching_ = false;
    if (error) {
        UIViewControllerHUD::showHint(*this, kRefreshFailed);
        return;
    }
    dataSource_ = std::move(groups);
    tableView()->reloadData();
}

// The list passed in is not used: the rows are read from the library again, so this and
// groupUpdated refill the table in the same way.
void GroupListViewController::groupListUpdated(const std::vector<im::GroupPtr>&, const im::OptError& error) {
    // An error comes with a failed fetch, which changed nothing; once the
    // session is gone the library holds no list, and that is no reason to
    // show the user none.
    if (!error) reloadDataSource();
}

void GroupListViewController::groupUpdated(const im::GroupPtr&, const im::OptError& error) {
    // Refills the whole list instead of finding the changed row, so a group that was not shown
    // before appears too if the library now holds it.
    if (!error) reloadDataSource();
}

// The row counts within the search results, not within dataSource_. If a search leaves only the
// group at index 3, its result row is 0, and dataSource_[0] would open the wrong chat.
im::GroupPtr GroupListViewController::resultAt(size_t row) const {
    return GroupRows::resultAt(searchController_.get(), row);
}

void GroupListViewController::searchBarTextDidBeginEditing(kit::SearchBar& bar) {
    SearchableListParts::searchBegan(bar);
}

void GroupListViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
    // Searches the rows as they are at this keystroke; groups that arrive later can turn up in the
    // results from the next keystroke on.
    GroupRows::searchBySubject(dataSource_, text, searchController());
}

// Results already follow the typing, so the search button only puts the keyboard away.
void GroupListViewController::searchBarSearchButtonClicked(kit::SearchBar& bar) { bar.resignFirstResponder(); }

void GroupListViewController::searchBarCancelButtonClicked(kit::SearchBar& bar) {
    SearchableListParts::searchCancelled(bar);
}
