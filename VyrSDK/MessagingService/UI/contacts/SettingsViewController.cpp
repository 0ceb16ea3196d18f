/*
 * Shows the settings as four fixed rows with a sign-out button in the table's footer. The
 * automatic sign-in switch writes straight to the messaging client, and the other rows push their
 * own screens. The row numbers of the enum tie together the texts, the cells and the taps. Signing
 * out runs asynchronously under a progress display, and its answer either shows the error or
 * empties the shared request list and announces the new login state.
 */
#include "VyrSDK/MessagingService/UI/contacts/SettingsViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/ApplyViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/BlackListViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/DebugViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/PushNotificationViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/SettingsFooter.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/text/Format.h"
#include "platform/kit/ui/NavigationController.h"

namespace {

// Indexed by the Row enum, so a new row needs an entry here at the same position.
const char* const kRowTexts[] = {"自动登录", "消息推送设置", "黑名单", "诊断"};

}  // namespace

SettingsViewController::SettingsViewController(kit::TableViewStyle style) : kit::TableViewController(style) {}

// Takes its width from the view at the first call, so it is asked for once the view exists;
// viewDidLoad does so. The button's action holds the screen weakly, because the screen owns the
// footer.
std::shared_ptr<kit::View> SettingsViewController::footerView() {
    if (!footerView_)
        footerView_ = SettingsFooter::make(view()->bounds().width(),
                                           kit::format("退出登录(%@)", im::Client::shared()->currentUsername()),
                                           kit::Color::rgb255(191, 48, 49),
                                           kit::weakCallback(*this, &SettingsViewController::logoutAction));
    return footerView_;
}

// One switch serves the table for the life of the screen and moves between cells as they are
// reused.
std::shared_ptr<kit::Switch> SettingsViewController::autoLoginSwitch() {
    if (!autoLoginSwitch_) {
        autoLoginSwitch_ = std::make_shared<kit::Switch>();
        autoLoginSwitch_->addTarget(kit::weakCallback(*this, [](SettingsViewController& self, kit::Control& c) {
                                        self.autoLoginChanged(static_cast<kit::Switch&>(c));
                                    }),
                                    kit::ControlEvent::ValueChanged);
    }
    return autoLoginSwitch_;
}

std::shared_ptr<kit::Label> SettingsViewController::beInvitedLabel() {
    if (!beInvitedLabel_) {
        beInvitedLabel_ = std::make_shared<kit::Label>();
        beInvitedLabel_->setBackgroundColor(kit::Color::clear());
        beInvitedLabel_->setFont(kit::Font::system(12));
        beInvitedLabel_->setTextColor(kit::Color::gray());
    }
    return beInvitedLabel_;
}

void SettingsViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("设置");
    view()->setBackgroundColor(kit::Color::rgba(0.88, 0.88, 0.88, 1));
    tableView()->setBackgroundColor(kit::Color::white());
    tableView()->setTableFooterView(footerView());
    // The switch shows the library's setting from the start.
    refreshConfig();
}

// Takes effect at once; this page has no save step.
void SettingsViewController::autoLoginChanged(kit::Switch& sender) { im::Client::shared()->setAutoLogin(sender.isOn()); }

// Reads the setting again from the client, so it can be called whenever the switch may be out of
// date.
void SettingsViewController::refreshConfig() {
    autoLoginSwitch()->setOn(im::Client::shared()->isAutoLogin(), true);
    tableView()->reloadData();
}

std::shared_ptr<kit::TableViewCell> SettingsViewController::cellForRow(kit::TableView& table,
                                                                       kit::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "Cell");
    auto toggle = autoLoginSwitch();
    // Keeps the index inside kRowTexts: with four rows, a row of 7 reads entry 3 and a negative
    // one reads entry 0.
    const int row = std::clamp(indexPath.row, 0, RowCount - 1);
    cell->textLabel()->setText(kRowTexts[row]);
    if (row == AutoLoginRow) {
        cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
        const kit::Size size = toggle->frame().size;
        // Right-aligned with a margin of 10 and centred in the row: a switch 30 high sits at y =
        // (50 - 30) / 2 = 10.
        toggle->setFrame(kit::Rect(table.bounds().width() - size.width - 10, (kRowHeight - size.height) / 2,
                                   size.width, size.height));
        cell->contentView()->addSubview(toggle);
    } else {
        // A cell that showed the switch's row before shows no switch here.
        if (toggle->superviewPtr() == cell->contentView().get()) toggle->removeFromSuperview();
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    }
    return cell;
}

// The row is used as it comes, not clamped as in cellForRow, so an unknown row opens nothing. The
// automatic sign-in row also falls to the default case, since its switch does the work.
void SettingsViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    auto nav = navigationController();
    if (!nav) return;
    switch (indexPath.row) {
    case PushRow: nav->pushViewController(std::make_shared<PushNotificationViewController>(), true); break;
    case BlackListRow: nav->pushViewController(std::make_shared<BlackListViewController>(), true); break;
    case DebugRow: nav->pushViewController(std::make_shared<DebugViewController>(), true); break;
    default: break;
    }
}

void SettingsViewController::logoutAction() {
    // Shown before the request starts, and taken down by the answer whether it succeeded or
    // failed.
    UIViewControllerHUD::showHudInView(*this, *view(), "正在退出...");
    im::Client::shared()->signOut(kit::weakCallback(
        *this, [](SettingsViewController& self, const std::optional<kit::Dictionary>&, const im::OptError& error) {
            UIViewControllerHUD::hideHud(self);
            // A failed sign-out shows the reason and stops here, so the request list is kept and
            // no login change is announced.
            if (error) {
                UIViewControllerHUD::showHint(self, error->description);
                return;
            }
            // Emptied first, so that whoever reacts to the notification does not find the former
            // user's requests.
            ApplyViewController::shareController()->clear();
            kit::NotificationCenter::defaultCenter().post("loginStateChange", kit::Value(false));
        }));
}
