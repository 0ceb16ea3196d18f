/*
 * Shows the contact list: a fixed section with the friend requests and groups rows, then one
 * section per letter. A refresh fetches the contacts into the messaging client; reloadDataSource
 * then reads them back, sorts them into dataSource_, shows them, and asks for the nick names,
 * which arrive later and reload the table again. Table section n stands for dataSource_[n - 1],
 * and sectionTitles_ runs parallel to dataSource_. Deleting or blocking removes the row first and
 * reloads the list if the client reports an error. Searching filters contactsSource_, the flat
 * copy of the same contacts, and shows the matches in a separate results table.
 */
#include "VyrSDK/MessagingService/UI/contacts/lists/ContactsViewController.h"

#include <algorithm>
#include <any>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/contacts/AddFriendViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "VyrSDK/MessagingService/UI/contacts/PinyinSections.h"
#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/groups/lists/GroupListViewController.h"
#include "app/core/MyCache.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Window.h"

namespace {

// Has no delegate, so the alert is purely informative and nothing follows from closing it.
void showAlert(const std::string& message) {
    auto alert = std::make_shared<kit::AlertView>("提示", message, std::weak_ptr<kit::AlertViewDelegate>(), "确定");
    alert->show();
}

// Reuses a cell or makes one; `made` tells the caller that one-time setup is due. A dequeued cell
// of another class fails the cast and is replaced by a new one.
std::shared_ptr<BaseTableViewCell> listCell(kit::TableView& table, const char* identifier, bool* made = nullptr) {
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell(identifier));
    if (made) *made = !cell;
    if (!cell) cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, identifier);
    return cell;
}

}  // namespace

ContactsViewController::ContactsViewController() = default;

ContactsViewController::~ContactsViewController() {
    // Looks at the fields and not at the getters: a getter would build a missing view here and ask
    // for a shared pointer to a screen that is already being destroyed.
    if (tableView_) {
        tableView_->setDataSource(std::weak_ptr<kit::TableViewDataSource>());
        tableView_->setDelegate(std::weak_ptr<kit::TableViewDelegate>());
    }
    if (slimeView_) slimeView_->setDelegate(std::weak_ptr<kit::RefreshControlDelegate>());
}

// ---- views, made on first use

std::shared_ptr<EMSearchBar> ContactsViewController::searchBar() {
    if (!searchBar_)
        searchBar_ = SearchableListParts::searchBar(
            view()->bounds().width(), std::dynamic_pointer_cast<kit::SearchBarDelegate>(sharedController()));
    return searchBar_;
}

std::shared_ptr<kit::TableView> ContactsViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<kit::TableView>(view()->bounds(), kit::TableViewStyle::Plain);
        tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        tableView_->setBackgroundColor(kit::Color::white());
        tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleHeight);
        // The screen must already be held by a shared pointer when the table is first asked for,
        // because the table gets its delegate and data source from it.
        auto self = sharedController();
        tableView_->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(self));
        tableView_->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(self));
        tableView_->setTableFooterView(std::make_shared<kit::View>());
    }
    return tableView_;
}

// The red badge on the friend requests row. A corner radius of 10 on a height of 20 gives round
// ends, and the label stays hidden until reloadApplyView finds something to count.
std::shared_ptr<kit::Label> ContactsViewController::unapplyCountLabel() {
    if (!unapplyCountLabel_) {
        unapplyCountLabel_ = std::make_shared<kit::Label>(kit::Rect(36, 5, 20, 20));
        unapplyCountLabel_->setTextAlignment(kit::TextAlignment::Center);
        unapplyCountLabel_->setFont(kit::Font::system(11));
        unapplyCountLabel_->setTextColor(kit::Color::white());
        unapplyCountLabel_->setBackgroundColor(kit::Color::red());
        unapplyCountLabel_->layer().setCornerRadius(10);
        unapplyCountLabel_->setClipsToBounds(true);
        unapplyCountLabel_->setHidden(true);
    }
    return unapplyCountLabel_;
}

std::shared_ptr<kit::RefreshControl> ContactsViewController::slimeView() {
    if (!slimeView_)
        slimeView_ = SearchableListParts::refreshControl(
            std::dynamic_pointer_cast<kit::RefreshControlDelegate>(sharedController()));
    return slimeView_;
}

std::shared_ptr<EMSearchDisplayController> ContactsViewController::searchController() {
    if (!searchController_) {
        // Also makes the search bar if there is none yet, since the controller is built around it.
        searchController_ = EMSearchDisplayController::make(searchBar(), sharedController());
        searchController_->searchResultsTableView()->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        // The screen owns the search controller, which owns these callbacks; a strong pointer in
        // them would keep the screen alive for good.
        auto weak = kit::weakSelf(*this);
        searchController_->cellForRowAtIndexPathCompletion = [weak](kit::TableView& table, kit::IndexPath ip) {
            auto cell = listCell(table, EMSearchDisplayController::kDefaultCellIdentifier);
            auto self = weak.lock();
            // With the screen gone an empty list stands in, so the row comes back unconfigured and
            // `self` is not touched below.
            const auto& results = self ? self->searchController_->resultsSource() : std::vector<std::any>();
            // A negative row turns into a huge size_t and fails the bound. The pointer form of
            // any_cast gives null when the element is not an im::Contact, instead of throwing.
            const auto* contact = size_t(ip.row) < results.size() ? std::any_cast<im::Contact>(&results[size_t(ip.row)])
                                                                  : nullptr;
            if (contact) self->configure(*cell, *contact);
            return std::static_pointer_cast<kit::TableViewCell>(cell);
        };
        searchController_->heightForRowAtIndexPathCompletion = [](kit::TableView&, kit::IndexPath) {
            return kRowHeight;
        };
        searchController_->didSelectRowAtIndexPathCompletion =
            kit::weakCallback(*this, [](Self& self, kit::TableView& table, kit::IndexPath ip) {
                table.deselectRow(ip, true);
                const auto& results = self.searchController_->resultsSource();
                if (ip.row < 0 || size_t(ip.row) >= results.size()) return;
                const auto* contact = std::any_cast<im::Contact>(&results[size_t(ip.row)]);
                if (!contact) return;
                // The list contains the signed-in user's own row, so the search can find it; a
                // chat with oneself is refused as in didSelectRow.
                if (self.isMe(contact->username)) {
                    showAlert("不能跟自己聊天");
                    return;
                }
                // Puts the keyboard away before the chat is pushed over this screen.
                self.searchBar()->endEditing(true);
                self.openChat(contact->username);
            });
    }
    return searchController_;
}

// ---- life

void ContactsViewController::viewDidLoad() {
    EMBaseViewController::viewDidLoad();
    setTitle("通讯录");
    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));
    auto add = std::make_shared<kit::Button>(kit::Rect(0, 0, 44, 44));
    add->setImage(kit::Image::named(kAddImage), kit::ControlState::Normal);
    add->addTarget(kit::weakCallback(*this, [](Self& self, kit::Control&) { self.addFriendAction(); }),
                   kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(add));

    // Called for its effect: it builds the search controller and its callbacks before the user can
    // type.
    searchController();
    const kit::Rect b = view()->bounds();
    searchBar()->setFrame(kit::Rect(0, 0, b.width(), EMSearchBar::kHeight));
    view()->addSubview(searchBar());
    // The table takes what the search bar leaves: in a view 568 high with a bar of 44 it would
    // start at 44 and be 524 high.
    const double top = searchBar()->frame().height();
    tableView()->setFrame(kit::Rect(0, top, b.width(), b.height() - top));
    view()->addSubview(tableView());
    tableView()->addSubview(slimeView());
    // Reports the start of a refresh, which loads the list.
    slimeView()->beginRefreshing(true);
}

void ContactsViewController::viewWillAppear(bool animated) {
    EMBaseViewController::viewWillAppear(animated);
    // Counted at each appearance, because requests may have been answered on the pushed request
    // page since the last one.
    reloadApplyView();
}

// ---- loading

bool ContactsViewController::isMe(const std::string& username) const {
    // An empty current name means nobody is signed in and matches no contact, not even one with an
    // empty name.
    const std::string me = im::Client::shared()->currentUsername();
    return !me.empty() && me == username;
}

// Rebuilds the list from what the client holds, without fetching. It runs after a successful
// refresh and after a failed delete or block, and its progress display stays until the nick names
// are answered.
void ContactsViewController::reloadDataSource() {
    UIViewControllerHUD::showHudInView(*this, *view(), "刷新数据...");
    dataSource_.clear();
    contactsSource_.clear();
    std::string names;
    auto add = [&](const im::Contact& contact) {
        contactsSource_.push_back(contact);
        // Joins the user names for the loader: "a", "b" and "c" become "a;b;c", with no separator
        // at either end.
        names += (names.empty() ? "" : ";") + contact.username;
    };
    // Contacts without a follow relation are left out of the list, the search and the nick name
    // request alike.
    for (const auto& contact : im::Client::shared()->contacts())
        if (contact.followState != im::Contact::kFollowNone) add(contact);
    // The signed-in user is listed too, which is why opening a chat, deleting and blocking check
    // isMe.
    const std::string me = im::Client::shared()->currentUsername();
    if (!me.empty()) add(im::Contact::fromUsername(me));
    dataSource_ = sortDataArray(contactsSource_);
    // The table shows the new rows at once (with the nick names known so far): a table left on
    // the old rows until the loader answers would name the wrong contact at a row, and an update
    // made meanwhile (a block from a sheet opened before) would not match its rows.
    if (tableView_) tableView_->reloadData();

    // The success flag is ignored: a failed answer without names still sets an empty dictionary.
    // That differs from having no dictionary at all, for which configure leaves the rows blank.
    auto loaded = kit::weakCallback(*this, [](Self& self, bool, const std::optional<NickDictionary>& nicks) {
        // Answered: names without a nick name show as they are from now on.
        self.dictNicks_ = nicks.value_or(NickDictionary{});
        if (self.tableView_) self.tableView_->reloadData();
        UIViewControllerHUD::hideHud(self);
    });
    // Nobody to ask about: the answer is known at once.
    if (names.empty()) loaded(true, std::nullopt);
    else EMUserInfoLoader::sharedInstance()->fetchUserInfosWithUserNames(names, loaded);
}

// Besides sorting, this sets sectionTitles_ from the same collation, so that the titles and the
// returned sections have equal length and order. Headers and the letter index rely on that.
std::vector<std::vector<im::Contact>> ContactsViewController::sortDataArray(const std::vector<im::Contact>& contacts) {
    const auto& collation = kit::IndexedCollation::current();
    sectionTitles_ = collation.sectionTitles();
    return PinyinSections::sort(contacts, [](const im::Contact& c) { return c.username; }, collation);
}

// Sets the badge to the number of requests in the shared request list and hides it at zero. The
// label may be updated before any row shows it, as cellForRow adds it to its cell later.
void ContactsViewController::reloadApplyView() {
    auto badge = unapplyCountLabel();
    const size_t count = ApplyViewController::shareController()->dataSource().size();
    if (count == 0) {
        badge->setHidden(true);
        return;
    }
    const std::string text = std::to_string(count);
    badge->setText(text);
    // The width follows the text between 20 and 50: a measured 12 gives 20, a measured 27 gives
    // 27. The lower bound keeps a single digit in a circle.
    const double width = std::max(20.0, badge->font().measure(text, kit::Size(50, 20)).width);
    const kit::Rect f = badge->frame();
    badge->setFrame(kit::Rect(f.minX(), f.minY(), std::min(50.0, width), f.height()));
    badge->setHidden(false);
}

void ContactsViewController::addFriendAction() {
    auto add = std::make_shared<AddFriendViewController>(kit::TableViewStyle::Plain);
    if (auto nav = navigationController()) nav->pushViewController(add, true);
}

// ---- rows

const im::Contact* ContactsViewController::contactAt(kit::IndexPath ip) const {
    // Table section 0 holds the fixed rows, so with 27 letter sections the valid values are 1 to
    // 27. The pointer returned leads into dataSource_ and is good until the list is reloaded or a
    // row is removed.
    if (ip.section < 1 || size_t(ip.section) > dataSource_.size() || ip.row < 0) return nullptr;
    const auto& section = dataSource_[size_t(ip.section) - 1];
    return size_t(ip.row) < section.size() ? &section[size_t(ip.row)] : nullptr;
}

int ContactsViewController::numberOfRows(kit::TableView&, int section) {
    // The friend requests row and the groups row, present even when there are no contacts.
    if (section == 0) return 2;
    return section > 0 && size_t(section) <= dataSource_.size() ? int(dataSource_[size_t(section) - 1].size()) : 0;
}

void ContactsViewController::configure(BaseTableViewCell& cell, const im::Contact& contact) const {
    // A reused row never keeps another contact's name or head.
    if (!dictNicks_) {
        // No answer from the loader yet: the row stays blank instead of showing a user name that
        // would soon change to a nick name.
        cell.textLabel()->setText("");
        cell.imageView()->setImage(nullptr);
        return;
    }
    auto nick = dictNicks_->find(contact.username);
    // A nick name counts when it is present, not empty and not the literal text "null"; otherwise
    // the user name is shown.
    const bool usable = nick != dictNicks_->end() && !nick->second.empty() && nick->second != "null";
    cell.textLabel()->setText(usable ? nick->second : contact.username);
    // The picture comes from the cache under the user name, with the default head when the cache
    // has none. Nothing is downloaded here.
    auto head = MyCache::currentCache()->imageForKey(contact.username);
    cell.imageView()->setImage(head ? head : kit::Image::named(kHeadImage));
}

std::shared_ptr<kit::TableViewCell> ContactsViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
    if (ip.section == 0 && ip.row == 0) {
        // Has its own reuse identifier, so that the badge added below does not turn up on a
        // contact's row.
        auto cell = listCell(table, "FriendCell");
        cell->imageView()->setImage(kit::Image::named(kRequestImage));
        cell->textLabel()->setText(kRequestRowText);
        cell->contentView()->addSubview(unapplyCountLabel());
        return cell;
    }
    bool made = false;
    auto cell = listCell(table, "ContactListCell", &made);
    // Set once per cell, since a reused cell still has its delegate.
    if (made) cell->setDelegate(std::dynamic_pointer_cast<BaseTableCellDelegate>(sharedController()));
    // Set on each use, because a reused cell still carries the position of its former row.
    cell->setIndexPath(ip);
    if (ip.section == 0) {
        cell->imageView()->setImage(kit::Image::named(kGroupImage));
        cell->textLabel()->setText(kGroupRowText);
    } else if (const auto* contact = contactAt(ip)) {
        configure(*cell, *contact);
    }
    return cell;
}

// Letters without contacts keep their table section but get no height, so section numbers stay
// fixed while the gaps stay invisible.
double ContactsViewController::heightForHeader(kit::TableView& table, int section) {
    return section > 0 && numberOfRows(table, section) > 0 ? kHeaderHeight : 0;
}

std::shared_ptr<kit::View> ContactsViewController::viewForHeader(kit::TableView& table, int section) {
    // The same condition as for the height, plus a bound on the titles, as the section is used as
    // an index into them.
    if (section < 1 || numberOfRows(table, section) == 0 || size_t(section) > sectionTitles_.size()) return nullptr;
    return SearchableListParts::sectionHeader(table.bounds().width(), sectionTitles_[size_t(section) - 1]);
}

std::vector<std::string> ContactsViewController::sectionIndexTitles(kit::TableView&) {
    return PinyinSections::indexTitles(dataSource_, sectionTitles_);
}

int ContactsViewController::sectionForSectionIndexTitle(kit::TableView&, const std::string& title, int index) {
    // The index lists the non-empty letters only; the table has the fixed rows first.
    const int letter = PinyinSections::sectionOfTitle(sectionTitles_, title);
    // With titles A, B, C, D and contacts under B and D alone, a touch on D arrives with index 1.
    // D is at position 3 among all titles, so the table section is 4; index + 1 would lead to B.
    // The index serves just as a fallback for an unknown title.
    return letter >= 0 ? letter + 1 : index + 1;
}

void ContactsViewController::openChat(const std::string& username) {
    auto chat = ChatViewController::initWithChatter(username, false);
    chat->setTitle(username);
    if (auto nav = navigationController()) nav->pushViewController(chat, true);
}

void ContactsViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == 0) {
        auto nav = navigationController();
        if (!nav) return;
        if (ip.row == 0) {
            // The request page is one shared object, the same whose list the badge counts.
            nav->pushViewController(ApplyViewController::shareController(), true);
        } else if (ip.row == 1) {
            // One group list per contact list, given the nick names known at its first opening.
            if (!groupController_) {
                groupController_ = std::make_shared<GroupListViewController>(kit::TableViewStyle::Plain);
                // An empty optional is passed on if the loader has not answered yet.
                groupController_->setDictNicks(dictNicks_);
            } else {
                // The kept list may be out of date when it is opened again, so it reloads; a new
                // one is not told to here.
                groupController_->reloadDataSource();
            }
            nav->pushViewController(groupController_, true);
        }
        return;
    }
    const auto* contact = contactAt(ip);
    if (!contact) return;
    if (isMe(contact->username)) {
        showAlert("不能跟自己聊天");
        return;
    }
    openChat(contact->username);
}

kit::TableViewCellEditingStyle ContactsViewController::editingStyleForRow(kit::TableView&, kit::IndexPath ip) {
    // The user's own row offers the delete button as well; commitEditingStyle refuses it.
    return ip.section > 0 ? kit::TableViewCellEditingStyle::Delete : kit::TableViewCellEditingStyle::None;
}

// Takes a contact out of both lists and out of the table, and returns false when the name is not
// listed. The name must be the caller's own copy: a reference into dataSource_ would dangle after
// the first erase, while the second one still compares with it.
bool ContactsViewController::removeRowOf(const std::string& username) {
    for (size_t s = 0; s < dataSource_.size(); ++s) {
        auto& section = dataSource_[s];
        auto it = std::find_if(section.begin(), section.end(), [&](const im::Contact& c) { return c.username == username; });
        if (it == section.end()) continue;
        // Worked out before the erase, which invalidates the iterator. An entry at index 4 of
        // dataSource_[2] is row 4 of table section 3.
        const kit::IndexPath ip{int(s) + 1, int(it - section.begin())};
        // The data changes between beginUpdates and endUpdates together with exactly one deleted
        // row, so the table's row count and numberOfRows agree when the update ends.
        tableView()->beginUpdates();
        section.erase(it);
        // Removed here too, or the search would go on offering the contact.
        contactsSource_.erase(std::remove_if(contactsSource_.begin(), contactsSource_.end(),
                                             [&](const im::Contact& c) { return c.username == username; }),
                              contactsSource_.end());
        tableView()->deleteRows({ip}, kit::TableViewRowAnimation::Fade);
        tableView()->endUpdates();
        return true;
    }
    return false;
}

void ContactsViewController::removeFailed(const std::string& hint) {
    // The library still holds the contact: the list shows what it holds.
    UIViewControllerHUD::showHint(*this, hint);
    reloadDataSource();
}

void ContactsViewController::commitEditingStyle(kit::TableView&, kit::TableViewCellEditingStyle style,
                                                kit::IndexPath ip) {
    if (style != kit::TableViewCellEditingStyle::Delete) return;
    const auto* contact = contactAt(ip);
    if (!contact) return;
    // Copied because removeRowOf destroys the element that `contact` points to.
    const std::string name = contact->username;
    if (isMe(name)) {
        showAlert("不能删除自己");
        return;
    }
    // The row goes at once, without waiting for the client; a failure brings it back through
    // removeFailed.
    removeRowOf(name);
    auto done = kit::weakCallback(*this, [](Self& self, const std::string& hint) { self.removeFailed(hint); });
    auto client = im::Client::shared();
    // removeContact hands its error back directly, so it runs on a background queue to keep the
    // main thread free.
    kit::globalQueue(kit::QueuePriority::Default).async([client, name, done] {
        if (auto error = client->removeContact(name, true)) {
            const std::string hint = "删除失败:" + error->description;
            // The hint and the reload touch views and the lists, so the failure is handed back to
            // the main queue.
            kit::mainQueue().async([done, hint] { done(hint); });
            return;
        }
        // The conversation is removed after the contact is gone; if that failed, the return above
        // has kept it.
        client->removeConversation(name, false, true);
    });
}

void ContactsViewController::cellImageViewLongPressAtIndexPath(kit::IndexPath ip) {
    const auto* contact = contactAt(ip);
    if (!contact || isMe(contact->username)) return;
    // Remembers the name and not the position, since a reload while the sheet is open can move the
    // rows.
    pendingBlock_ = contact->username;
    auto sheet = std::make_shared<kit::ActionSheet>("", std::dynamic_pointer_cast<kit::ActionSheetDelegate>(sharedController()),
                                                    "取消", kBlockButton);
    auto window = kit::Application::shared().keyWindow();
    // If the sheet could not be shown no button will ever be clicked, so the remembered name is
    // dropped here.
    if (!window || !sheet->showInView(*window)) pendingBlock_.reset();
}

void ContactsViewController::actionSheetClickedButtonAtIndex(kit::ActionSheet& sheet, int index) {
    // Copied and cleared before any check, so each way out leaves nothing pending for the next
    // sheet.
    const auto name = pendingBlock_;
    pendingBlock_.reset();
    if (index == sheet.cancelButtonIndex() || !name || isMe(*name)) return;
    // Found again by name: the list may have been reloaded while the sheet was up.
    if (!removeRowOf(*name)) return;
    // Called directly on the current thread, after the row has gone. On an error removeFailed
    // shows the hint and reloads, which restores the row.
    if (auto error = im::Client::shared()->blockUser(*name, 0)) removeFailed("加入黑名单失败:" + error->description);
}

void ContactsViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    // Passed on for the contact table alone; scrolling another view must not pull the refresh
    // control.
    if (slimeView_ && &scrollView == tableView_.get()) slimeView_->scrollViewDidScroll();
}

void ContactsViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
    if (slimeView_ && &scrollView == tableView_.get()) slimeView_->scrollViewDidEndDragging();
}

void ContactsViewController::refreshControlDidStartRefreshing(kit::RefreshControl&) {
    // The list handed over is not used: reloadDataSource reads the contacts from the client.
    // endRefreshing runs on success and on failure, otherwise the control would keep spinning.
    im::Client::shared()->fetchContacts(kit::weakCallback(*this, [](Self& self, std::vector<im::Contact>, im::OptError error) {
        // The fetched list is in the library now; a failure leaves the list as it was.
        if (!error) self.reloadDataSource();
        self.slimeView()->endRefreshing();
    }));
}

// ---- search

void ContactsViewController::searchBarTextDidBeginEditing(kit::SearchBar& bar) { SearchableListParts::searchBegan(bar); }

void ContactsViewController::searchBarTextDidChange(kit::SearchBar&, const std::string& text) {
    // By user name only, over a copy of the contacts taken now.
    RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<im::Contact>(
        contactsSource_, text, [](const im::Contact& c) -> std::optional<std::string> { return c.username; },
        kit::weakCallback(*this, [](Self& self, const std::vector<im::Contact>& found) {
            auto display = self.searchController();
            // The elements must be stored as im::Contact exactly, because the result rows take
            // them out with an any_cast to that type and treat any other as missing.
            display->setResultsSource(std::vector<std::any>(found.begin(), found.end()));
            display->searchResultsTableView()->reloadData();
        }));
}

// The results already follow the typing, so the search key just puts the keyboard away.
void ContactsViewController::searchBarSearchButtonClicked(kit::SearchBar& bar) { bar.resignFirstResponder(); }

void ContactsViewController::searchBarCancelButtonClicked(kit::SearchBar& bar) {
    SearchableListParts::searchCancelled(bar);
}
