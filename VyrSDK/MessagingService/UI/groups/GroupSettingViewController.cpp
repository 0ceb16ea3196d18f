/*
 * Lets a user change a group's push and block settings through two switches that the screen owns
 * and lends to table cells. Switch events only redraw the table, apart from the owner's push
 * change, which goes to the client straight away; other users' changes wait for saveAction, which
 * compares the switches with the group record. Each request begins a wait, and its answer updates
 * the record on success and then passes through answered, which ends that wait.
 */
#include "VyrSDK/MessagingService/UI/groups/GroupSettingViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"


namespace {
const char* const kWaitText = "设置属性";
}

GroupSettingViewController::GroupSettingViewController(im::GroupPtr group)
    : kit::TableViewController(kit::TableViewStyle::Plain), group_(std::move(group)) {
    const std::string me = im::Client::shared()->currentUsername();
    // Without the empty test, a signed-out user would count as the owner of a group whose owner is
    // empty too.
    isOwner_ = group_ && !me.empty() && group_->owner() == me;
}

void GroupSettingViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("群设置");
    navigationItem().setLeftBarButtonItem(ChatBarItems::backItem(*this));
    if (!isOwner_) {
        saveItem_ = std::make_shared<kit::BarButtonItem>(
            "保存", kit::BarButtonItemStyle::Plain,
            kit::weakCallback(*this, [](Self& s, kit::BarButtonItem&) { s.saveAction(); }));
        navigationItem().setRightBarButtonItem(saveItem_);
    }
    pushSwitch_ = std::make_shared<kit::Switch>();
    pushSwitch_->setAccessibilityLabel("push");
    pushSwitch_->addTarget(kit::weakCallback(*this, [](Self& s, kit::Control&) { s.pushSwitchChanged(); }),
                           kit::ControlEvent::ValueChanged);
    pushSwitch_->setOn(group_ && group_->isPushNotificationEnabled(), true);
    blockSwitch_ = std::make_shared<kit::Switch>();
    blockSwitch_->setAccessibilityLabel("block");
    blockSwitch_->addTarget(kit::weakCallback(*this, [](Self& s, kit::Control&) { s.blockSwitchChanged(); }),
                            kit::ControlEvent::ValueChanged);
    blockSwitch_->setOn(group_ && group_->isBlocked(), true);
    tableView()->setTableFooterView(std::make_shared<kit::View>());
    tableView()->reloadData();
}

int GroupSettingViewController::numberOfRows(kit::TableView&, int) {
    if (isOwner_) return 1;
    // For anyone but the owner, row 0 is the block switch and row 1 the push switch, so turning
    // block on drops the last row. The null test covers a table that asks before viewDidLoad has
    // made the switches.
    return blockSwitch_ && blockSwitch_->isOn() ? 1 : 2;
}

std::shared_ptr<kit::TableViewCell> GroupSettingViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
    // A reused cell may still hold the other row's switch.
    const kit::View* content = cell->contentView().get();
    for (const auto& sw : {pushSwitch_, blockSwitch_})
        if (sw && sw->superview().get() == content) sw->removeFromSuperview();
    const bool blockRow = !isOwner_ && ip.row == 0;
    auto sw = blockRow ? blockSwitch_ : pushSwitch_;
    if (blockRow)
        cell->textLabel()->setText("屏蔽群消息");
    else
        cell->textLabel()->setText(pushSwitch_->isOn() ? "接收并提示群消息" : "只接收不提示群消息");
    const kit::Rect f = sw->frame();
    // A content view that is not laid out yet has no height, so the fixed row height of 50 stands
    // in: a switch 30 high then sits at y = 10.
    const double h = content->bounds().height(), contentHeight = h > 0 ? h : 50;
    sw->setFrame(kit::Rect(table.bounds().width() - (f.width() + 10), (contentHeight - f.height()) / 2, f.width(),
                           f.height()));
    cell->contentView()->addSubview(sw);
    cell->contentView()->bringSubviewToFront(sw.get());
    return cell;
}

void GroupSettingViewController::didSelectRow(kit::TableView& table, kit::IndexPath ip) {
    table.deselectRow(ip, true);
}

void GroupSettingViewController::pushSwitchChanged() {
    if (isOwner_) isIgnoreGroup(!pushSwitch_->isOn());
    // The push row's words depend on the switch, so its cell has to be filled again.
    tableView()->reloadData();
}

// The row count follows this switch, so the table has to ask for it again.
void GroupSettingViewController::blockSwitchChanged() { tableView()->reloadData(); }

void GroupSettingViewController::isIgnoreGroup(bool ignore) {
    if (!group_) return;
    waits_.begin(*this, kWaitText);
    im::Client::shared()->ignoreGroupPushNotification(
        group_->groupId(), ignore,
        kit::weakCallback(*this, [ignore](Self& s, const std::vector<std::string>&, im::OptError e) {
            if (!e) {
                // The fields are read when the answer comes, not when the request goes out, so
                // overlapping push and block answers keep each other's change.
                auto f = s.group_->fields();
                f.pushEnabled = !ignore;
                s.group_->setFields(f);
            }
            s.answered(e);
        }));
}

void GroupSettingViewController::saveAction() {
    if (isOwner_ || !group_) return;
    const bool block = blockSwitch_->isOn();
    if (block != group_->isBlocked()) {
        waits_.begin(*this, kWaitText);
        auto done = kit::weakCallback(*this, [block](Self& s, im::GroupPtr, im::OptError e) {
            if (!e) {
                auto f = s.group_->fields();
                f.blocked = block;
                s.group_->setFields(f);
            }
            s.answered(e);
        });
        if (block)
            im::Client::shared()->blockGroup(group_->groupId(), done);
        else
            im::Client::shared()->unblockGroup(group_->groupId(), done);
    }
    // Runs whether or not a block request was just sent. With both out together the wait count
    // goes 1, 2, 1, 0, and the overlay leaves with the second answer.
    if (pushSwitch_->isOn() != group_->isPushNotificationEnabled()) isIgnoreGroup(!pushSwitch_->isOn());
}

void GroupSettingViewController::answered(const im::OptError& error) {
    waits_.end(*this);
    UIViewControllerHUD::showHint(*this, error ? "设置失败" : "设置成功");
}

void GroupSettingViewController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
