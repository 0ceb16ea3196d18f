/*
 * Shows the blocked users as sections of names and unblocks one when its row is deleted. Loading
 * goes through the refresh control: its start callback fetches the names from the messaging
 * library, sorts them into sections and reloads the table. `dataSource_` and `sectionTitles_` are
 * parallel, indexed by the same section number, and are refreshed together. Empty sections stay in
 * place with no header, so section numbers do not shift as names come and go.
 */
#include "VyrSDK/MessagingService/UI/contacts/BlackListViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/PinyinSections.h"
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/Label.h"

BlackListViewController::BlackListViewController() = default;

BlackListViewController::~BlackListViewController() {
    // Both views are created in `viewDidLoad`, so they are null if the view was never loaded.
    if (tableView_) {
        tableView_->setDataSource(std::weak_ptr<kit::TableViewDataSource>());
        tableView_->setDelegate(std::weak_ptr<kit::TableViewDelegate>());
    }
    if (slimeView_) slimeView_->setDelegate(std::weak_ptr<kit::RefreshControlDelegate>());
}

void BlackListViewController::viewDidLoad() {
    EMBaseViewController::viewDidLoad();
    setTitle("黑名单");
    auto self = std::static_pointer_cast<BlackListViewController>(sharedController());

    const kit::Rect b = view()->bounds();
    tableView_ = std::make_shared<kit::TableView>(kit::Rect(0, 0, b.width(), b.height()), kit::TableViewStyle::Plain);
    tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(kit::Color::white());
    tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
    tableView_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    tableView_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    tableView_->setTableFooterView(std::make_shared<kit::View>());
    view()->addSubview(tableView_);

    // Comes after the table has its delegate and data source, because starting the refresh below
    // leads to a reload of that table.
    slimeView_ = SearchableListParts::refreshControl(std::static_pointer_cast<kit::RefreshControlDelegate>(self));
    tableView_->addSubview(slimeView_);
    // Reports the start of a refresh, which loads the list.
    slimeView_->beginRefreshing(true);
}

// Replaces the whole list with what the library holds now. The table may not exist yet, and then
// only the data changes.
void BlackListViewController::reloadDataSource() {
    dataSource_.clear();
    dataSource_ = sortDataArray(im::Client::shared()->blockedUsers());
    if (tableView_) tableView_->reloadData();
}

// Also sets `sectionTitles_`, from the same collation the sort uses; titles from another one would
// put wrong headers over the names.
std::vector<std::vector<std::string>> BlackListViewController::sortDataArray(const std::vector<std::string>& names) {
    const auto& collation = kit::IndexedCollation::current();
    sectionTitles_ = collation.sectionTitles();
    return PinyinSections::sort(names, [](const std::string& n) { return n; }, collation);
}

int BlackListViewController::numberOfSections(kit::TableView&) { return int(dataSource_.size()); }

// Gives 0 for a section out of range, which the header and delete methods rely on as their bounds
// check.
int BlackListViewController::numberOfRows(kit::TableView&, int section) {
    return section >= 0 && size_t(section) < dataSource_.size() ? int(dataSource_[size_t(section)].size()) : 0;
}

std::shared_ptr<kit::TableViewCell> BlackListViewController::cellForRow(kit::TableView& table,
                                                                        kit::IndexPath indexPath) {
    // The cell gets no delegate or index path here, so the long press built into the base cell
    // reports nothing.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell("Cell"));
    if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, "Cell");
    cell->imageView()->setImage(kit::Image::named(kHeadImage));
    // The section is tested before it is used to reach the row count; an index path out of range
    // shows an empty name.
    const bool valid = indexPath.section >= 0 && size_t(indexPath.section) < dataSource_.size() &&
                       indexPath.row >= 0 && size_t(indexPath.row) < dataSource_[size_t(indexPath.section)].size();
    cell->textLabel()->setText(valid ? dataSource_[size_t(indexPath.section)][size_t(indexPath.row)] : "");
    return cell;
}

double BlackListViewController::heightForHeader(kit::TableView& table, int section) {
    return numberOfRows(table, section) > 0 ? kHeaderHeight : 0;
}

std::shared_ptr<kit::View> BlackListViewController::viewForHeader(kit::TableView& table, int section) {
    // The row count is 0 for a negative section too, so the cast after it sees only valid numbers.
    if (numberOfRows(table, section) == 0 || size_t(section) >= sectionTitles_.size()) return nullptr;
    return SearchableListParts::sectionHeader(table.bounds().width(), sectionTitles_[size_t(section)]);
}

std::vector<std::string> BlackListViewController::sectionIndexTitles(kit::TableView&) {
    return PinyinSections::indexTitles(dataSource_, sectionTitles_);
}

int BlackListViewController::sectionForSectionIndexTitle(kit::TableView&, const std::string& title, int index) {
    // The index shows only the non-empty sections; the table keeps them all.
    const int section = PinyinSections::sectionOfTitle(sectionTitles_, title);
    // With sections A, B, C and names only under A and C, the index shows A, C. A touch on C
    // arrives with index 1, but its section is 2. The plain index is used only when the title is
    // not found.
    return section >= 0 ? section : index;
}

void BlackListViewController::commitEditingStyle(kit::TableView& table, kit::TableViewCellEditingStyle style,
                                                 kit::IndexPath indexPath) {
    // A bad section has 0 rows, so the comparison rejects it for rows from 0 up, and negative rows
    // are tested separately. Only then is the list indexed.
    if (style != kit::TableViewCellEditingStyle::Delete || numberOfRows(table, indexPath.section) <= indexPath.row ||
        indexPath.row < 0)
        return;
    auto& section = dataSource_[size_t(indexPath.section)];
    const std::string name = section[size_t(indexPath.row)];
    if (auto error = im::Client::shared()->unblockUser(name)) {
        // Still blocked: the list shows what the library holds, and says why.
        UIViewControllerHUD::showHint(*this, error->description);
        // This replaces `dataSource_`, so the `section` reference is no longer valid and the
        // method must return.
        reloadDataSource();
        return;
    }
    // Removes the name locally instead of fetching again. A section that becomes empty stays in
    // the list and its header height drops to 0.
    section.erase(section.begin() + indexPath.row);
    table.reloadData();
}

void BlackListViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    // The refresh control follows the table's scrolling only through these two forwarded calls;
    // other scroll views are ignored.
    if (slimeView_ && &scrollView == tableView_.get()) slimeView_->scrollViewDidScroll();
}

void BlackListViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
    if (slimeView_ && &scrollView == tableView_.get()) slimeView_->scrollViewDidEndDragging();
}

// Runs for the first load and for each pull by the user. The names are fetched before
// `reloadDataSource` returns, so the refresh can end right away.
void BlackListViewController::refreshControlDidStartRefreshing(kit::RefreshControl& control) {
    reloadDataSource();
    control.endRefreshing();
}
