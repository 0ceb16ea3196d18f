/*
 * Keeps one in-memory list in step with the store and the table. New requests enter through
 * `addNewApply`, which either moves a matching row to the top or inserts a record. The table reads
 * the list by row number, and a button press comes back through the cell's delegate to `answer`,
 * which calls the messaging library and removes the row only on success. Each row wraps its store
 * object, so editing a row edits the record, and `save` then writes the context. `loaded_` guards
 * the first fill.
 */
#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/text/Format.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

namespace {

// A missing key and a value that is not text both give an empty string, so callers have one case
// to test.
std::string textOf(const kit::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isText() ? it->second.asText() : std::string();
}

}  // namespace

// The static pointer keeps the list alive after its screen is popped, so requests can be added
// with no screen showing.
std::shared_ptr<ApplyViewController> ApplyViewController::shareController() {
    static kit::OnceFlag once;
    static std::shared_ptr<ApplyViewController> instance;
    kit::callOnce(once, [] { instance = std::make_shared<ApplyViewController>(kit::TableViewStyle::Plain); });
    return instance;
}

ApplyViewController::ApplyViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

// Sets up the store on first use and tries again on a later call if that failed. The result can be
// null, so callers test it.
std::shared_ptr<kit::ManagedContext> ApplyViewController::context() {
    auto c = kit::ManagedContext::defaultContext();
    if (!c && kit::ManagedContext::setupDefaultStore("UIDemo")) c = kit::ManagedContext::defaultContext();
    return c;
}

// nullopt covers nobody signed in as well as sign-in info without a text user name.
std::optional<std::string> ApplyViewController::loginUsername() const {
    auto info = im::Client::shared()->signInInfo();
    if (!info) return std::nullopt;
    auto it = info->find("username");
    if (it == info->end() || !it->second.isText()) return std::nullopt;
    return it->second.asText();
}

// Returns the live list, not a copy: adding, answering or clearing requests changes what the
// reference shows.
const std::vector<std::shared_ptr<ApplyEntity>>& ApplyViewController::dataSource() {
    ensureLoaded();
    return _dataSource;
}

void ApplyViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("申请通知");
    auto table = tableView();
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    table->setTableFooterView(std::make_shared<kit::View>());

    auto backButton = std::make_shared<kit::Button>(kit::Rect(0, 0, 44, 44));
    backButton->setImage(kit::Image::named("Resource.bundle/images/Common/back.png"), kit::ControlState::Normal);
    // The controller holds the button through its navigation item, so a handler holding the
    // controller strongly would form a cycle.
    backButton->addTarget(kit::weakCallback(*this, [](ApplyViewController& s, kit::Control&) { s.back(); }),
                          kit::ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(backButton));
    ensureLoaded();
}

// Loading happens once per sign-in: `clear` resets the flag, and a load without a user or store
// leaves it unset, so the next use tries again.
void ApplyViewController::ensureLoaded() {
    if (!loaded_) loadDataSourceFromLocalDB();
}

// Requests can arrive before the screen has been opened; the list changes then, and there is no
// table to refresh.
void ApplyViewController::reloadTable() {
    if (isViewLoaded()) tableView()->reloadData();
}

void ApplyViewController::loadDataSourceFromLocalDB() {
    _dataSource.clear();
    auto user = loginUsername();
    auto store = context();
    if (!user || user->empty() || !store) {
        reloadTable();
        return;
    }
    // Stored friend requests never outlive a load.
    store->deleteAll(ApplyEntity::kEntityName,
                     {{"receiverUsername", kit::Value(*user)}, {"style", kit::Value(int64_t{ApplyStyleFriend})}});
    // The filter keeps accounts that share the store apart. It runs after the deletion, so friend
    // requests are already gone. The reverse walk below turns fetched rows A, B, C into C, B, A.
    auto rows = store->fetch(ApplyEntity::kEntityName, {{"receiverUsername", kit::Value(*user)}});
    // Newest on top, as the list keeps them while it runs.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) _dataSource.push_back(std::make_shared<ApplyEntity>(*it));
    loaded_ = true;
    reloadTable();
}

// The dictionary must carry a user name; without one nothing is added. A missing style counts as
// 0, a friend request. The list is loaded first so that the search for a duplicate also covers
// stored rows.
void ApplyViewController::addNewApply(const kit::Dictionary& apply) {
    if (apply.empty()) return;
    std::string user = textOf(apply, "username");
    if (user.empty()) return;
    ensureLoaded();
    auto styleIt = apply.find("applyStyle");
    int64_t style = styleIt != apply.end() ? styleIt->second.asInteger() : 0;
    std::string groupId = textOf(apply, "groupId");
    std::string reason = textOf(apply, "applyMessage");

    // The test reads `i` before lowering it, so three rows are visited as 2, 1, 0 and an empty
    // list is skipped without the unsigned index wrapping.
    for (size_t i = _dataSource.size(); i-- > 0;) {
        auto& row = _dataSource[i];
        // A row without a style counts as -1 and so does not match a friend request's 0.
        if (row->style().value_or(-1) != style || row->applicantUsername() != user) continue;
        // An invitation or application concerns one group: another group's is a request of its own.
        if (style != ApplyStyleFriend && row->groupId().value_or("") != groupId) continue;
        auto match = row;
        // `match` is its own pointer because `row` refers to a slot in the vector, which the erase
        // shifts. If C matches in A, B, C, the list becomes C, A, B with the new reason.
        match->setReason(reason);
        _dataSource.erase(_dataSource.begin() + static_cast<long>(i));
        _dataSource.insert(_dataSource.begin(), match);
        reloadTable();
        save();
        return;
    }

    auto store = context();
    // A row needs a record to wrap, so without a store nothing is added.
    if (!store) return;
    auto entity = ApplyEntity::insertInContext(*store);
    entity->setApplicantUsername(user);
    entity->setStyle(style);
    entity->setReason(reason);
    // The receiver is what the next load filters by; a record without it would not come back.
    entity->setReceiverUsername(loginUsername());
    entity->setGroupId(groupId);
    entity->setGroupSubject(textOf(apply, "groupname"));
    _dataSource.insert(_dataSource.begin(), entity);
    reloadTable();
    // A new friend request is not saved here, since the next load deletes stored ones anyway.
    if (style != ApplyStyleFriend) save();
}

// Empties only the list in memory; the stored records stay for their receiver's next load.
void ApplyViewController::clear() {
    _dataSource.clear();
    loaded_ = false;  // refilled from the store at the next use under a signed-in user
    reloadTable();
}

void ApplyViewController::save() {
    if (auto store = context()) store->save();
}

void ApplyViewController::back() {
    // Posted before the pop so that observers can update their count of unanswered requests.
    kit::NotificationCenter::defaultCenter().post("setupUntreatedApplyCount");
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ApplyViewController::applyCellAddFriendAtIndexPath(kit::IndexPath indexPath) { answer(indexPath, true); }

void ApplyViewController::applyCellRefuseFriendAtIndexPath(kit::IndexPath indexPath) { answer(indexPath, false); }

// Both buttons end here. On failure the row stays, so the user can try again; on success it leaves
// the list and the store.
void ApplyViewController::answer(kit::IndexPath indexPath, bool accept) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= _dataSource.size()) return;
    // Holding the entity itself keeps it valid during the library call and allows the later search
    // by pointer, where the row number might no longer fit.
    auto row = _dataSource[static_cast<size_t>(indexPath.row)];
    UIViewControllerHUD::showHudInView(*this, *view(), "正在发送申请...");
    auto client = im::Client::shared();
    std::string user = row->applicantUsername().value_or("");
    std::string groupId = row->groupId().value_or("");
    std::string subject = row->groupSubject().value_or("");
    im::OptError error;
    // A row without a style, or with an unlisted one, is answered as a friend request, just as
    // `cellForRow` displays it.
    switch (row->style().value_or(ApplyStyleFriend)) {
    case ApplyStyleGroupInvitation:
        error = accept ? client->acceptInvitation(groupId).second : client->rejectInvitation(groupId, user, "");
        break;
    case ApplyStyleJoinGroup:
        error = accept ? client->acceptJoinApplication(groupId, user, subject)
                       : client->rejectJoinApplication(groupId, user, subject,
                                                       kit::format("被拒绝加入群组'%@'", subject));
        break;
    default:
        error = accept ? client->acceptFriendRequest(user) : client->rejectFriendRequest(user, "");
        break;
    }
    UIViewControllerHUD::hideHud(*this);
    if (error) {
        UIViewControllerHUD::showHint(*this, accept ? "接受失败" : "拒绝失败");
        return;
    }
    // The row is found again: the list may have changed while the library worked.
    auto it = std::find(_dataSource.begin(), _dataSource.end(), row);
    if (it != _dataSource.end()) _dataSource.erase(it);
    // Works through the held entity, so the record is deleted even if the list was cleared
    // meanwhile.
    if (auto store = context()) store->deleteObject(row->object());
    // A full reload also gives the remaining cells new index paths: once row 0 is gone, the old
    // row 1 must report 0.
    reloadTable();
    save();
}

// Does not load the list: a load ends in `reloadData`, which must not run from inside a table
// query.
int ApplyViewController::numberOfRows(kit::TableView&, int) { return static_cast<int>(_dataSource.size()); }

double ApplyViewController::heightForRow(kit::TableView&, kit::IndexPath indexPath) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= _dataSource.size()) return 60;
    return ApplyFriendCell::heightWithContent(_dataSource[static_cast<size_t>(indexPath.row)]->reason());
}

void ApplyViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
}

std::shared_ptr<kit::TableViewCell> ApplyViewController::cellForRow(kit::TableView& table, kit::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<ApplyFriendCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<ApplyFriendCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
        // Set once per cell; reuse keeps the delegate, while the index path changes with each row.
        cell->setDelegate(std::static_pointer_cast<ApplyViewController>(sharedController()));
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= _dataSource.size()) return cell;
    auto row = _dataSource[static_cast<size_t>(indexPath.row)];
    cell->setIndexPath(indexPath);
    int64_t style = row->style().value_or(ApplyStyleFriend);
    if (style == ApplyStyleGroupInvitation || style == ApplyStyleJoinGroup) {
        // An empty applicant keeps a pending answer for an earlier user from overwriting the group
        // title and picture.
        cell->setShownApplicant("");
        cell->titleLabel()->setText("群组通知");
        cell->headerImageView()->setImage(kit::Image::named(kGroupHeadImage));
    } else {
        std::string user = row->applicantUsername().value_or("");
        // Must precede the fetch: the callback compares against it, and an answer given at once
        // would otherwise be dropped.
        cell->setShownApplicant(user);
        // Until the loader answers, and when it knows no nick name or picture, the row still shows
        // who asks: the user name and the default head.
        cell->titleLabel()->setText(user);
        cell->headerImageView()->setImage(kit::Image::named(EMUserInfoLoader::kDefaultHeadImage));
        std::weak_ptr<ApplyFriendCell> weakCell = cell;
        EMUserInfoLoader::sharedInstance()->fetchUserInfoWithUserName(
            user, [weakCell, user](const std::optional<std::string>& nick, const std::shared_ptr<kit::Image>& head) {
                auto c = weakCell.lock();
                // The cell may show another row by now.
                if (!c || c->shownApplicant() != user) return;
                // The loader's first answer for a user without a picture has no image.
                const std::string title = nick.value_or("");
                c->titleLabel()->setText(title.empty() ? user : title);
                c->headerImageView()->setImage(head ? head : kit::Image::named(EMUserInfoLoader::kDefaultHeadImage));
            });
    }
    cell->contentLabel()->setText(row->reason().value_or(""));
    // The title's height depends on whether there is text, so a reused cell must be laid out
    // again.
    cell->setNeedsLayout();
    return cell;
}
