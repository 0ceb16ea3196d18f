/*
 * Lists the user's contacts in sections and lets the user pick several, from the main table or
 * from search results. loadDataSource fills a flat list for searching and a sectioned one for the
 * table. Picks from either table go through choose and unchoose into selectedContacts_, from which
 * the strip at the bottom, the done button's count and the marks on new search results are drawn.
 * Records are compared as pointers, so both tables must hand out the same objects. doneAction
 * gives the delegate the picks without the blocked names.
 */
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"

#include <algorithm>
#include <any>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"
#include "VyrSDK/MessagingService/UI/groups/EMRemarkImageView.h"
#include "app/core/MyCache.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

namespace {

std::string usernameOf(const ChooseRecord& r) {
    return r ? ContactSelectionViewController::contactOf(r)->username : std::string();
}

std::shared_ptr<kit::Image> headOf(const std::string& username) {
    auto cache = MyCache::currentCache();
    auto image = cache ? cache->imageForKey(username) : nullptr;
    return image ? image : kit::Image::named(ContactSelectionViewController::kHeadImage);
}

}  // namespace

ContactSelectionViewController::ContactSelectionViewController() {
    objectComparisonStringBlock = [](const ChooseRecord& r) { return usernameOf(r); };
    // Compares lowercased copies, so alice sorts before Bob although B comes before a in ASCII.
    // Names that differ only in case compare as equal.
    comparisonObjectSelector = [](const ChooseRecord& a, const ChooseRecord& b) {
        std::string x = usernameOf(a), y = usernameOf(b);
        auto lower = [](std::string s) {
            // The cast matters: tolower is undefined for a negative char, which a byte beyond
            // ASCII can be.
            for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        return lower(x) <=> lower(y);
    };
}

// Only this constructor sets the blocked list; after the other one it stays unset and no name is
// blocked.
ContactSelectionViewController::ContactSelectionViewController(std::vector<std::string> blockSelectedUsernames)
    : ContactSelectionViewController() {
    blockSelectedUsernames_ = std::move(blockSelectedUsernames);
}

// Matches exactly, case included, unlike the sort order. An empty name does not count as blocked.
bool ContactSelectionViewController::isBlockUsername(const std::string& username) const {
    if (username.empty() || !blockSelectedUsernames_) return false;
    return std::find(blockSelectedUsernames_->begin(), blockSelectedUsernames_->end(), username) !=
           blockSelectedUsernames_->end();
}

// Prefers the nick; a missing or empty one, or the text null, falls back to the username.
std::string ContactSelectionViewController::displayName(const std::string& username) const {
    if (dictNicks_) {
        auto it = dictNicks_->find(username);
        if (it != dictNicks_->end() && !it->second.empty() && it->second != "null") return it->second;
    }
    return username;
}

std::shared_ptr<EMSearchBar> ContactSelectionViewController::searchBar() {
    view();  // loaded first: its set-up makes the bar
    // Checked after view(), because loading the view may already have made the bar through
    // viewDidLoad; checking earlier would build a second one.
    if (!searchBar_) {
        searchBar_ = SearchableListParts::searchBar(
            view()->bounds().width(), std::dynamic_pointer_cast<kit::SearchBarDelegate>(sharedController()));
        searchBar_->setAutoresizingMask(kit::Autoresizing::FlexibleRightMargin |
                                        kit::Autoresizing::FlexibleBottomMargin);
    }
    return searchBar_;
}

// Sets up the results table to work on the same records and the same choice as the main table. Its
// callbacks hold the screen weakly because the screen owns the controller; strong ones would form
// a cycle.
std::shared_ptr<EMSearchDisplayController> ContactSelectionViewController::searchController() {
    if (!searchController_) {
        searchController_ = EMSearchDisplayController::make(searchBar(), sharedController());
        searchController_->setEditingStyle(kit::TableViewCellEditingStyle::MultipleSelection);
        auto results = searchController_->searchResultsTableView();
        results->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        // Result rows carry selection circles too.
        results->setEditing(true);
        using Self = ContactSelectionViewController;
        auto weak = kit::weakSelf(*this);
        // Locks by hand because it must return something when the screen is gone: no cell here,
        // and not editable in the next callback.
        searchController_->cellForRowAtIndexPathCompletion = [weak](kit::TableView& t, kit::IndexPath ip) {
            auto s = weak.lock();
            return s ? s->rowCell(t, s->resultAt(size_t(ip.row))) : nullptr;
        };
        searchController_->canEditRowAtIndexPath = [weak](kit::TableView&, kit::IndexPath ip) {
            auto s = weak.lock();
            return s && !s->isBlockUsername(usernameOf(s->resultAt(size_t(ip.row))));
        };
        searchController_->heightForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath) { return kRowHeight; };
        searchController_->didSelectRowAtIndexPathCompletion =
            kit::weakCallback(*this, [](Self& s, kit::TableView& t, kit::IndexPath ip) { s.selectResult(t, ip); });
        searchController_->didDeselectRowAtIndexPathCompletion =
            kit::weakCallback(*this, [](Self& s, kit::TableView& t, kit::IndexPath ip) { s.deselectResult(t, ip); });
    }
    return searchController_;
}

std::shared_ptr<kit::View> ContactSelectionViewController::footerView() {
    view();  // loaded first: its set-up makes the strip
    if (!footerView_) {
        const kit::Rect b = view()->bounds();
        footerView_ = std::make_shared<kit::View>(kit::Rect(0, b.height() - kStripHeight, b.width(), kStripHeight));
        footerView_->setAutoresizingMask(kit::Autoresizing::FlexibleRightMargin | kit::Autoresizing::FlexibleTopMargin);
        footerView_->setBackgroundColor(kit::Color::rgb255(207, 210, 213, 0.7));
        const double w = footerView_->bounds().width(), h = footerView_->bounds().height();
        // At a width of 320 the heads take x 10 to 230 and the button 240 to 310.
        footerScrollView_ = std::make_shared<kit::ScrollView>(kit::Rect(10, 0, w - 100, h - 5));
        footerScrollView_->setBackgroundColor(kit::Color::clear());
        footerView_->addSubview(footerScrollView_);
        doneButton_ = std::make_shared<kit::Button>(kit::Rect(w - 80, 8, 70, h - 16));
        doneButton_->setBackgroundColor(kit::Color::rgb255(10, 82, 104));
        doneButton_->setTitle("确定", kit::ControlState::Normal);
        doneButton_->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
        doneButton_->titleLabel()->setFont(kit::Font::system(14));
        doneButton_->addTarget(kit::weakCallback(*this, [](ContactSelectionViewController& s, kit::Control&) {
                                   s.doneAction();
                               }),
                               kit::ControlEvent::TouchUpInside);
        footerView_->addSubview(doneButton_);
    }
    return footerView_;
}

void ContactSelectionViewController::viewDidLoad() {
    EMChooseViewController::viewDidLoad();
    setTitle("选择联系人");
    navigationItem().setRightBarButtonItem(nullptr);
    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));

    view()->addSubview(searchBar());
    view()->addSubview(footerView());
    const kit::Rect b = view()->bounds();
    auto table = tableView();
    table->setEditing(true);
    const double barHeight = searchBar()->bounds().height();
    table->setFrame(kit::Rect(0, barHeight, b.width(), b.height() - barHeight - kStripHeight));
    searchController();

    // Marks blocked names that are contacts as chosen, both in the table and in selectedContacts_,
    // so both contact lists must be filled by now. Records are pushed directly because choose()
    // would rebuild the footer for each one; it is redrawn once afterwards.
    if (blockSelectedUsernames_) {
        for (const auto& name : *blockSelectedUsernames_) {
            // A member who is no contact (or has no name) has no row.
            for (const auto& r : contactsSource_) {
                if (usernameOf(r) != name) continue;
                if (auto ip = mainIndexPathOf(r)) {
                    // A name listed twice must not add its record twice.
                    if (!isChosen(r)) selectedContacts_.push_back(r);
                    table->selectRow(*ip, false, kit::TableViewScrollPosition::None);
                }
                break;
            }
        }
    }
    if (!selectedContacts_.empty()) reloadFooterView();
}

// Contacts in state kFollowNone are left out. contactsSource_ stays flat for the search and the
// marking of blocked names, dataSource_ is cut into sections for the table. Both need to hold the
// same record objects, since lookups compare pointers.
void ContactSelectionViewController::loadDataSource() {
    UIViewControllerHUD::showHudInView(*this, *view(), "加载联系人...");
    dataSource_.clear();
    contactsSource_.clear();
    for (const auto& c : im::Client::shared()->contacts())
        if (c.followState != im::Contact::kFollowNone) contactsSource_.push_back(std::make_shared<const im::Contact>(c));
    auto sections = sortRecords(contactsSource_);
    dataSource_.insert(dataSource_.end(), sections.begin(), sections.end());
    UIViewControllerHUD::hideHud(*this);
    tableView()->reloadData();
}

// Serves both tables. A missing record gives empty text and no image, which also wipes what a
// reused cell showed.
std::shared_ptr<kit::TableViewCell> ContactSelectionViewController::rowCell(kit::TableView& table,
                                                                            const ChooseRecord& record) {
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
    const std::string name = usernameOf(record);
    cell->textLabel()->setText(name.empty() ? "" : displayName(name));
    cell->imageView()->setImage(name.empty() ? nullptr : headOf(name));
    return cell;
}

std::shared_ptr<kit::TableViewCell> ContactSelectionViewController::cellForRow(kit::TableView& table,
                                                                               kit::IndexPath ip) {
    return rowCell(table, recordAt(ip));
}

// Blocked names are refused editing, since they are marked beforehand and are not the user's to
// change.
bool ContactSelectionViewController::canEditRow(kit::TableView&, kit::IndexPath ip) {
    return !isBlockUsername(usernameOf(recordAt(ip)));
}

bool ContactSelectionViewController::isChosen(const ChooseRecord& r) const {
    return std::find(selectedContacts_.begin(), selectedContacts_.end(), r) != selectedContacts_.end();
}

// Ignores a null record and one already chosen, so a repeated call for the same pick does no harm.
void ContactSelectionViewController::choose(const ChooseRecord& r) {
    if (!r || isChosen(r)) return;
    selectedContacts_.push_back(r);
    reloadFooterView();
}

void ContactSelectionViewController::unchoose(const ChooseRecord& r) {
    auto it = std::find(selectedContacts_.begin(), selectedContacts_.end(), r);
    if (it == selectedContacts_.end()) return;
    selectedContacts_.erase(it);
    reloadFooterView();
}

void ContactSelectionViewController::didSelectRow(kit::TableView&, kit::IndexPath ip) { choose(recordAt(ip)); }

void ContactSelectionViewController::didDeselectRow(kit::TableView&, kit::IndexPath ip) { unchoose(recordAt(ip)); }

// Gives the section and the row within it: with sections of 2 and 3 records, the fourth record is
// section 1, row 1. A record outside the table gives no path.
std::optional<kit::IndexPath> ContactSelectionViewController::mainIndexPathOf(const ChooseRecord& r) const {
    for (size_t s = 0; s < dataSource_.size(); ++s) {
        const auto& rows = dataSource_[s];
        auto it = std::find(rows.begin(), rows.end(), r);
        if (it != rows.end()) return kit::IndexPath{int(s), int(it - rows.begin())};
    }
    return std::nullopt;
}

// A negative row turns into a huge size_t and fails the range check. The pointer form of any_cast
// gives null on a type mismatch where the value form would throw.
ChooseRecord ContactSelectionViewController::resultAt(size_t row) const {
    if (!searchController_ || row >= searchController_->resultsSource().size()) return nullptr;
    const auto* r = std::any_cast<ChooseRecord>(&searchController_->resultsSource()[row]);
    return r ? *r : nullptr;
}

// Mirrors the pick onto the main table so that both agree. choose() drops repeats, so it does not
// matter whether selecting the row there reports back.
void ContactSelectionViewController::selectResult(kit::TableView&, kit::IndexPath ip) {
    auto r = resultAt(size_t(ip.row));
    if (!r || isChosen(r)) return;
    if (auto main = mainIndexPathOf(r)) tableView()->selectRow(*main, false, kit::TableViewScrollPosition::None);
    choose(r);
}

void ContactSelectionViewController::deselectResult(kit::TableView& results, kit::IndexPath ip) {
    results.deselectRow(ip, true);
    auto r = resultAt(size_t(ip.row));
    if (!r || !isChosen(r)) return;
    if (auto main = mainIndexPathOf(r)) tableView()->deselectRow(*main, false);
    unchoose(r);
}

// Each result is stored in std::any as a ChooseRecord, the exact type resultAt casts to. Rows are
// selected again after the reload because a new list puts the chosen records at other rows.
void ContactSelectionViewController::showResults(const std::vector<ChooseRecord>& found) {
    auto display = searchController();
    display->setResultsSource(std::vector<std::any>(found.begin(), found.end()));
    auto results = display->searchResultsTableView();
    results->reloadData();
    for (size_t i = 0; i < found.size(); ++i)
        if (isChosen(found[i])) results->selectRow({0, int(i)}, false, kit::TableViewScrollPosition::None);
}

// Rebuilds the strip from selectedContacts_. Heads are squares as high as the scroll area: with a
// side of 45 and 3 picks they sit at x 0, 45 and 90 in a content width of 135.
void ContactSelectionViewController::reloadFooterView() {
    footerView();
    for (auto& v : std::vector(footerScrollView_->subviews())) v->removeFromSuperview();
    const double s = footerScrollView_->bounds().height();
    const size_t n = selectedContacts_.size();
    footerScrollView_->setContentSize(kit::Size(s * double(n), s));
    for (size_t i = 0; i < n; ++i) {
        auto head = std::make_shared<EMRemarkImageView>(kit::Rect(double(i) * s, 0, s, s));
        const std::string name = usernameOf(selectedContacts_[i]);
        head->setRemark(displayName(name));
        head->setImage(headOf(name));
        footerScrollView_->addSubview(head);
    }
    doneButton_->setTitle(n >= 1 ? "确定(" + std::to_string(n) + ")" : "确定", kit::ControlState::Normal);
}

// Blocked names are dropped here: with 3 of them marked beforehand and 2 new picks, the button
// shows 5 and the delegate gets 2. The screen closes only if the delegate returns true; without a
// delegate it stays open.
void ContactSelectionViewController::doneAction() {
    auto d = delegate();
    if (!d) return;
    std::vector<ChooseRecord> sources;
    for (const auto& r : selectedContacts_)
        if (!isBlockUsername(usernameOf(r))) sources.push_back(r);
    if (!d->viewControllerDidFinishSelectedSources(*this, sources)) return;
    if (auto nav = navigationController()) nav->popViewController(false);
}

bool ContactSelectionViewController::searchBarShouldBeginEditing(kit::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    // Another kind of search bar keeps its own label.
    if (auto em = dynamic_cast<EMSearchBar*>(&bar)) em->setCancelButtonTitle("确定");
    return true;
}

// Searches the flat list by username, not by the nick a row may show. The answer comes through a
// weak callback, so it is dropped if the screen is gone by then.
void ContactSelectionViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
    RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<ChooseRecord>(
        contactsSource_, text, [](const ChooseRecord& r) -> std::optional<std::string> { return usernameOf(r); },
        kit::weakCallback(*this, [](ContactSelectionViewController& s, const std::vector<ChooseRecord>& found) {
            s.showResults(found);
        }));
}

// Only gives up the focus; the search already follows the text as it changes.
void ContactSelectionViewController::searchBarSearchButtonClicked(kit::SearchBar& bar) { bar.resignFirstResponder(); }

void ContactSelectionViewController::searchBarCancelButtonClicked(kit::SearchBar& bar) {
    SearchableListParts::searchCancelled(bar);
}
