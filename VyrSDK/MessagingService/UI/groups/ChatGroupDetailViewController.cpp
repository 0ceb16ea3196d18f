/*
 * Runs a group's detail screen around one record, chatGroup_, which a fetch, a delegate update, an
 * addition or a removal can replace. A new record usually goes through reloadDataSource, which
 * works out the user's role and the member list and rebuilds the grid and the footer; a removal
 * rebuilds the grid alone. The grid is built in two steps: refreshScrollView empties and sizes it,
 * then showHeads fills it when the nicks arrive and reloads the table. Edit mode has no flag of
 * its own: it is the hidden state of the add button.
 */
#include "VyrSDK/MessagingService/UI/groups/ChatGroupDetailViewController.h"

#include <cstdio>

#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/GroupSettingViewController.h"
#include "VyrSDK/MessagingService/UI/groups/PublicGroupDetailViewController.h"
#include "app/core/MyCache.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BlockAlertView.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"


namespace {
// Slot i sits at row i / 5 and column i % 5, so slot 7 is in row 1, column 2.
constexpr int kColumns = 5;
constexpr double kSlot = 60;

std::string signedInName() { return im::Client::shared()->currentUsername(); }
}  // namespace

std::shared_ptr<ChatGroupDetailViewController> ChatGroupDetailViewController::withGroupId(const std::string& groupId) {
    im::GroupPtr group;
    for (const auto& g : im::Client::shared()->groups())
        if (g->groupId() == groupId) {
            group = g;
            break;
        }
    if (!group) group = im::Group::fromId(groupId);
    return std::make_shared<ChatGroupDetailViewController>(group);
}

ChatGroupDetailViewController::ChatGroupDetailViewController(im::GroupPtr group)
    : kit::TableViewController(kit::TableViewStyle::Plain), chatGroup_(std::move(group)) {}

// Removal goes by the raw pointer, since a shared pointer to the screen can no longer be obtained
// during destruction.
ChatGroupDetailViewController::~ChatGroupDetailViewController() { unregisterNotifications(); }

// Removing first keeps a repeated call from registering the screen twice. sharedController() needs
// the screen to be owned already, so this belongs in viewDidLoad and not in the constructor.
void ChatGroupDetailViewController::registerNotifications() {
    auto client = im::Client::shared();
    client->removeDelegate(this);
    client->addDelegate(std::static_pointer_cast<Self>(sharedController()));
}

void ChatGroupDetailViewController::unregisterNotifications() { im::Client::shared()->removeDelegate(this); }

// Builds the grid, the add button and the long press on first use, so none of them may be touched
// before a call here. The recognizer is not attached yet: refreshScrollView does that, for an
// owner only.
std::shared_ptr<kit::ScrollView> ChatGroupDetailViewController::scrollView() {
    if (!scrollView_) {
        scrollView_ = std::make_shared<kit::ScrollView>(kit::Rect(10, 10, view()->bounds().width() - 20, 60));
        scrollView_->setTag(0);
        addButton_ = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect(0, 0, 50, 50));
        addButton_->setImage(kit::Image::named("Resource.bundle/images/EMChat/ChatGroup/group_participant_add"),
                             kit::ControlState::Normal);
        addButton_->setImage(kit::Image::named("Resource.bundle/images/EMChat/ChatGroup/group_participant_addHL"),
                             kit::ControlState::Highlighted);
        addButton_->setAccessibilityLabel("add member");
        addButton_->addTarget(kit::weakCallback(*this, [](Self& s, kit::Control&) { s.addContact(); }),
                              kit::ControlEvent::TouchUpInside);
        longPress_ = std::make_shared<kit::LongPressGestureRecognizer>(
            kit::weakCallback(*this, [](Self& s, kit::GestureRecognizer& g) {
                // Only the start of the press counts; reacting to its later states too would
                // toggle edit mode back when the finger lifts.
                if (g.state() != kit::GestureState::Began) return;
                s.longPressed_ = true;
                s.setScrollViewEditing(!s.isEditing());
            }));
        longPress_->setMinimumPressDuration(0.5);
    }
    return scrollView_;
}

// Builds all three buttons but adds only the clear button. refreshFooterView picks one of the
// other two, which is why they can share a frame.
std::shared_ptr<kit::View> ChatGroupDetailViewController::footerView() {
    if (!footerView_) {
        footerView_ = std::make_shared<kit::View>(kit::Rect(0, 0, tableView()->bounds().width(), 160));
        footerView_->setBackgroundColor(kit::Color::clear());
        const double w = footerView_->bounds().width();
        auto make = [this](const std::string& title, kit::Color colour, void (Self::*action)()) {
            auto b = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect());
            b->setTitle(title, kit::ControlState::Normal);
            b->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
            b->setBackgroundColor(colour);
            b->addTarget(kit::weakCallback(*this, [action](Self& s, kit::Control&) { (s.*action)(); }),
                         kit::ControlEvent::TouchUpInside);
            return b;
        };
        clearButton_ = make("清空聊天记录", kit::Color::rgb255(87, 186, 205), &Self::clearAction);
        clearButton_->setFrame(kit::Rect(20, 40, w - 40, 35));
        footerView_->addSubview(clearButton_);
        const kit::Rect below(20, clearButton_->frame().maxY() + 30, w - 40, 35);
        dissolveButton_ = make("解散该群", kit::Color::rgb255(191, 48, 49), &Self::dissolveAction);
        dissolveButton_->setFrame(below);
        exitButton_ = make("退出该群", kit::Color::rgb255(191, 48, 49), &Self::exitAction);
        exitButton_->setFrame(below);
    }
    return footerView_;
}

void ChatGroupDetailViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    registerNotifications();
    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));
    tableView()->setTableFooterView(footerView());
    tap_ = std::make_shared<kit::TapGestureRecognizer>(kit::weakCallback(*this, [](Self& s, kit::GestureRecognizer& g) {
        if (g.state() == kit::GestureState::Ended && s.isEditing() && !s.longPressed_) s.setScrollViewEditing(false);
    }));
    tap_->setCancelsTouchesInView(false);
    tap_->setDelegate(std::static_pointer_cast<Self>(sharedController()));
    view()->addGestureRecognizer(tap_);
    // Comes last because its answer fills the grid and the footer through reloadDataSource.
    fetchGroupInfo();
}

// On failure the present record is kept and shown; both outcomes reload and then end the wait
// begun here.
void ChatGroupDetailViewController::fetchGroupInfo() {
    waits_.begin(*this, "加载数据...");
    im::Client::shared()->fetchGroupInfo(
        chatGroup_->groupId(), kit::weakCallback(*this, [](Self& s, im::GroupPtr g, im::OptError e) {
            if (!e && g) {
                s.chatGroup_ = g;
            } else {
                UIViewControllerHUD::showHint(s, "获取群组详情失败，请稍后重试");
            }
            s.reloadDataSource();
            s.waits_.end(s);
        }));
}

// Derives role and members from chatGroup_, so call it after the record changes. The role must be
// set before the two refreshes, which read it to decide on the long press, the add slot and the
// footer button.
void ChatGroupDetailViewController::reloadDataSource() {
    dataSource_.clear();
    occupantType_ = OccupantRoleOther;
    const std::string me = signedInName();
    // With nobody signed in the name is empty; the check keeps it from matching a record whose
    // owner is empty too.
    if (!me.empty() && chatGroup_->owner() == me) occupantType_ = OccupantRoleOwner;
    dataSource_ = chatGroup_->occupants();
    refreshScrollView();
    refreshFooterView();
}

void ChatGroupDetailViewController::refreshFooterView() {
    // Called before the buttons are used, since this is what creates them.
    auto footer = footerView();
    const bool owner = occupantType_ == OccupantRoleOwner;
    (owner ? exitButton_ : dissolveButton_)->removeFromSuperview();
    auto shown = owner ? dissolveButton_ : exitButton_;
    if (!shown->superview()) footer->addSubview(shown);
}

// First half of a rebuild. The heads wait for showHeads, so in between the grid holds at most the
// add button. That button's hidden flag is left alone, which carries edit mode over the rebuild.
void ChatGroupDetailViewController::refreshScrollView() {
    auto grid = scrollView();
    // Walks a copy because removing a view changes the list of subviews.
    for (auto v : std::vector<std::shared_ptr<kit::View>>(grid->subviews())) v->removeFromSuperview();
    // Detached each time, so a user who is no longer the owner loses the gesture and an owner does
    // not get it twice.
    grid->removeGestureRecognizer(longPress_.get());
    addButton_->removeFromSuperview();
    headNames_.clear();

    addSlotShown_ = false;
    if (occupantType_ == OccupantRoleOwner) {
        grid->addGestureRecognizer(longPress_);
        addSlotShown_ = true;
    } else if (chatGroup_->styleSetting().style == im::GroupStyle::PrivateMembersInvite) {
        // These members may add others but get no long press, so the grid offers them no edit
        // mode.
        addSlotShown_ = true;
    }
    if (addSlotShown_) grid->addSubview(addButton_);

    // The row count rounds up: 4 members make 5 slots and 1 row, 5 members make 6 slots and 2
    // rows.
    const int n = static_cast<int>(dataSource_.size());
    // The add slot counts even when it is not shown.
    const int rows = (n + 1) / kColumns + ((n + 1) % kColumns != 0 ? 1 : 0);
    // The tag carries the row count to showHeads, which runs later.
    grid->setTag(rows);
    const double w = tableView()->bounds().width() - 20;
    grid->setFrame(kit::Rect(10, 20, w, rows * kSlot));
    grid->setContentSize(kit::Size(w, rows * kSlot));

    std::string joined;
    for (const auto& name : dataSource_) joined += (joined.empty() ? "" : ";") + name;
    // Counted up before the request goes out, so even an answer delivered at once finds its own
    // number current.
    const uint64_t generation = ++gridGeneration_;
    EMUserInfoLoader::sharedInstance()->fetchUserInfosWithUserNames(
        joined, kit::weakCallback(*this, [generation, names = dataSource_](
                                             Self& s, bool, const std::optional<EMUserInfoLoader::NickDictionary>& d) {
            // A later rebuild has its own answer coming.
            if (generation != s.gridGeneration_) return;
            s.showHeads(names, d);
        }));
}

// Second half of a rebuild: lays out heads in the order of names and keeps headNames_ in step with
// them, since setScrollViewEditing pairs the two by index. The table is reloaded at the end
// because the grid's height sets that of row 0.
void ChatGroupDetailViewController::showHeads(const std::vector<std::string>& names,
                                              const std::optional<EMUserInfoLoader::NickDictionary>& d) {
    dictNicks_ = d;
    auto grid = scrollView();
    const bool editing = isEditing();
    const std::string me = signedInName();
    auto cache = MyCache::currentCache();
    const int n = static_cast<int>(names.size());
    const int rows = grid->tag();
    headNames_.clear();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int i = row * kColumns + column;
            // The first slot past the last member ends the walk. With 7 members i is 7 at row 1,
            // column 2, so a shown add button goes to x 125, y 70.
            if (i >= n) {
                if (addSlotShown_ && i == n)
                    addButton_->setFrame(kit::Rect(column * kSlot + 5, row * kSlot + 10, 50, 50));
                goto done;
            }
            const std::string& name = names[i];
            auto head = std::make_shared<ChatGroupContactView>(kit::Rect(column * kSlot, row * kSlot, kSlot, kSlot));
            head->setIndex(i);
            head->setAccessibilityLabel(name);
            // Without a dictionary a head gets neither nick nor picture here. The text null counts
            // as no nick, like an empty one.
            if (d) {
                auto it = d->find(name);
                if (it != d->end() && !it->second.empty() && it->second != "null") head->setRemark(it->second);
                auto image = cache ? cache->imageForKey(name) : nullptr;
                head->setImage(image ? image : kit::Image::named(kDefaultHead));
            }
            // The user's own head stays out of edit mode; the others take the current state, so a
            // rebuild does not end editing.
            if (name != me) head->setEditing(editing);
            head->setDeleteContact(kit::weakCallback(*this, [name](Self& s, int64_t) { s.removeMember(name); }));
            grid->addSubview(head);
            headNames_.push_back(name);
        }
    }
done:
    tableView()->reloadData();
}

// Picks the heads out of the grid's subviews, skipping the add button. It does not create the
// grid: before first use the result is empty.
std::vector<std::shared_ptr<ChatGroupContactView>> ChatGroupDetailViewController::heads() const {
    std::vector<std::shared_ptr<ChatGroupContactView>> out;
    if (!scrollView_) return out;
    for (const auto& v : scrollView_->subviews())
        if (auto h = std::dynamic_pointer_cast<ChatGroupContactView>(v)) out.push_back(h);
    return out;
}

// Pairs heads with headNames_ by position and stops at the shorter list. Hiding the add button is
// what records the mode, even while that button is not in the grid.
void ChatGroupDetailViewController::setScrollViewEditing(bool editing) {
    const std::string me = signedInName();
    auto all = heads();
    for (size_t i = 0; i < all.size() && i < headNames_.size(); ++i)
        if (headNames_[i] != me) all[i]->setEditing(editing);
    addButton()->setHidden(editing);
}

// Erases the name locally besides taking the returned record, so the head goes away even when the
// answer brings no group. Edit mode stays on for the next removal. After an error the members stay
// as they were.
void ChatGroupDetailViewController::removeMember(const std::string& name) {
    waits_.begin(*this, "正在删除成员...");
    im::Client::shared()->removeOccupants(
        {name}, chatGroup_->groupId(), kit::weakCallback(*this, [name](Self& s, im::GroupPtr g, im::OptError e) {
            s.waits_.end(s);
            if (e) {
                UIViewControllerHUD::showHint(s, e->description);
                return;
            }
            if (g) s.chatGroup_ = g;
            // By name: the list may have changed while the request was out.
            std::erase(s.dataSource_, name);
            s.refreshScrollView();
        }));
}

// The present members go to the picker as blocked names: it marks them but does not hand them
// back. Passing the nicks lets it show the same names as the grid.
void ChatGroupDetailViewController::addContact() {
    auto picker = std::make_shared<ContactSelectionViewController>(chatGroup_->occupants());
    picker->setDelegate(std::static_pointer_cast<Self>(sharedController()));
    picker->setDictNicks(dictNicks_);
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

// Every path returns true, on which the picker closes itself, so the outcome of a request shows on
// this screen: first the wait, then a hint or a new grid.
bool ChatGroupDetailViewController::viewControllerDidFinishSelectedSources(EMChooseViewController&,
                                                                         const std::vector<ChooseRecord>& selected) {
    std::vector<std::string> names;
    for (const auto& r : selected)
        if (r) names.push_back(ContactSelectionViewController::contactOf(r)->username);
    if (names.empty()) return true;  // nobody new: nothing to send
    const std::string me = signedInName();
    if (me.empty()) {
        UIViewControllerHUD::showHint(*this, "添加组成员失败");
        return true;
    }
    const std::string welcome =
        me + " 邀请你加入群组'" + PublicGroupDetailViewController::displayName(*chatGroup_) + "'";
    waits_.begin(*this, "添加组成员...");
    // Only the blocking call leaves the main thread; the answer is applied on it.
    auto apply = kit::weakCallback(*this, [](Self& s, im::GroupPtr g, im::OptError e) { s.membersAdded(g, e); });
    // The block takes copies of the names, the id and the text, because chatGroup_ may be replaced
    // on the main thread while the call runs.
    kit::globalQueue().async([apply, names, gid = chatGroup_->groupId(), welcome] {
        auto [group, error] = im::Client::shared()->addOccupants(names, gid, welcome);
        kit::mainQueue().async([apply, group, error] { apply(group, error); });
    });
    return true;
}

void ChatGroupDetailViewController::membersAdded(im::GroupPtr group, const im::OptError& error) {
    waits_.end(*this);
    if (error) {
        UIViewControllerHUD::showHint(*this, error->description.empty() ? "添加组成员失败" : error->description);
        return;
    }
    // Unlike a removal this takes the full reload, so the role and the footer follow the new
    // record too.
    if (group) chatGroup_ = group;
    reloadDataSource();
}

// Updates of other groups are ignored, as are those that arrive while a leave or dissolve request
// is out.
void ChatGroupDetailViewController::groupUpdated(const im::GroupPtr& group, const im::OptError&) {
    // Invitees show once they accept.
    if (!group || group->groupId() != chatGroup_->groupId() || leaving_) return;
    chatGroup_ = group;
    reloadDataSource();
}

// Lets every touch through and only resets state. In a long press the touch clears the flag, half
// a second later the press sets it and toggles edit mode, and a tap reported on lifting finds it
// set and leaves the mode alone.
bool ChatGroupDetailViewController::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& recognizer,
                                                                       const kit::Touch&) {
    // A held touch also ends as a tap; each new touch starts without a long press.
    if (&recognizer == tap_.get()) longPressed_ = false;
    return true;
}

void ChatGroupDetailViewController::ignoredGroupsChanged(const std::vector<std::string>& groupIds,
                                                         const im::OptError&) {
    std::string list;
    for (const auto& id : groupIds) list += (list.empty() ? "" : ", ") + id;
    std::printf("ignored group list:(%s).\n", list.c_str());
}

// Index 1 is the confirming button; any other answer does nothing. Nothing is deleted here: the
// notification leaves that to its listeners.
void ChatGroupDetailViewController::clearAction() {
    kit::BlockAlertView::showAlert("提示", "请确认删除", "取消", {"确定"},
                                   kit::weakCallback(*this, [](Self& s, int index, bool) {
                                       if (index != 1) return;
                                       kit::NotificationCenter::defaultCenter().post(
                                           kRemoveAllMessages, kit::Value(s.chatGroup_->groupId()));
                                   }));
}

void ChatGroupDetailViewController::dissolveAction() { leaveGroup(true); }

void ChatGroupDetailViewController::exitAction() { leaveGroup(false); }

// Shared path of both footer buttons. leaving_ drops a second press while a request is out; left()
// clears it on success and failure, so a failed attempt can be repeated.
void ChatGroupDetailViewController::leaveGroup(bool dissolve) {
    if (leaving_) return;
    leaving_ = true;
    waits_.begin(*this, dissolve ? "解散群组" : "退出群组");
    auto answer = kit::weakCallback(*this, [dissolve](Self& s, im::GroupPtr, im::GroupLeaveReason, im::OptError e) {
        s.left(dissolve ? "解散群组失败" : "退出群组失败", e);
    });
    if (dissolve)
        im::Client::shared()->dissolveGroup(chatGroup_->groupId(), answer);
    else
        im::Client::shared()->leaveGroup(chatGroup_->groupId(), answer);
}

void ChatGroupDetailViewController::left(const char* failure, const im::OptError& error) {
    leaving_ = false;
    waits_.end(*this);
    if (error) {
        UIViewControllerHUD::showHint(*this, failure);
        return;
    }
    kit::NotificationCenter::defaultCenter().post(kExitGroup);
}

// All four rows share one reuse identifier, so a dequeued cell may have served any of them; texts,
// accessory and selection style are reset before the switch.
std::shared_ptr<kit::TableViewCell> ChatGroupDetailViewController::cellForRow(kit::TableView& table,
                                                                             kit::IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Value1, kCellIdentifier);
    // A reused grid row becomes a text row.
    const kit::View* content = cell->contentView().get();
    if (scrollView_ && scrollView_->superview().get() == content && ip.row != 0) scrollView_->removeFromSuperview();
    cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Blue);
    cell->textLabel()->setText("");
    cell->detailTextLabel()->setText("");
    switch (ip.row) {
    case 0:
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        cell->contentView()->addSubview(scrollView());
        break;
    case 1:
        cell->textLabel()->setText("群组ID");
        cell->detailTextLabel()->setText(chatGroup_->groupId());
        break;
    case 2: {
        // A limit of zero or less shows as 200, so 12 members then read 12 / 200.
        const int max = chatGroup_->styleSetting().maxUsersCount;
        cell->textLabel()->setText("群组人数");
        cell->detailTextLabel()->setText(std::to_string(chatGroup_->occupantsCount()) + " / " +
                                         std::to_string(max > 0 ? max : 200));
        break;
    }
    default:
        cell->textLabel()->setText("群设置");
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
        break;
    }
    return cell;
}

// The grid starts 20 down in its cell, so the extra 40 leaves 20 above and below. 12 members take
// 3 rows: 180 + 40 = 220.
double ChatGroupDetailViewController::heightForRow(kit::TableView&, kit::IndexPath ip) {
    return ip.row == 0 ? scrollView()->frame().height() + 40 : 50;
}

void ChatGroupDetailViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
    table.deselectRow(ip, true);
    // Only the settings row leads anywhere; the others just lose their highlight.
    if (ip.row != 3) return;
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<GroupSettingViewController>(chatGroup_), true);
}
