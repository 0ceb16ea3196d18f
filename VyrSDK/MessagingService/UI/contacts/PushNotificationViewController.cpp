/*
 * Lets the user edit the push options in a two-section table: one row with a switch, then three
 * rows for the no-disturbing hours. Loading copies the options from the messaging client into the
 * screen's fields, and taps and the switch change just those fields. The check marks are worked
 * out from the fields whenever rows are built, so a change to the hours reloads the table. Nothing
 * reaches the client until the save button, which reads the options again, merges the edited
 * fields into them, sends them if something differs, and then leaves the screen.
 */
#include "VyrSDK/MessagingService/UI/contacts/PushNotificationViewController.h"

#include "platform/im/Client.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/BlockAlertView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

namespace {

// The rows of the no-disturbing section, in order, and what each sets.
struct NoDisturbingChoice {
    // The row's label, shown as it is.
    const char* text;
    bool on;
    // Hours of the day. A start later than the end runs past midnight, as 22 to 7 does; -1 and -1
    // stand for no hours.
    int64_t start, end;
};
// The row number in section 1 is the index here, so the order matters: didSelectRow asks for
// confirmation on row 0 and takes the all-day values from entry 0.
constexpr NoDisturbingChoice kChoices[] = {
    {"开启", true, 0, 24},
    {"只在夜间开启 (22:00 - 7:00)", true, 22, 7},
    {"关闭", false, -1, -1},
};

}  // namespace

PushNotificationViewController::PushNotificationViewController(kit::TableViewStyle style)
    : kit::TableViewController(style) {}

// Made on first use and then shared, because there is one switch for the whole table and it must
// keep its state while cells are reused. The handler holds the screen weakly, since the screen
// itself owns the switch.
std::shared_ptr<kit::Switch> PushNotificationViewController::pushDisplaySwitch() {
    if (!pushDisplaySwitch_) {
        pushDisplaySwitch_ = std::make_shared<kit::Switch>();
        pushDisplaySwitch_->addTarget(
            kit::weakCallback(*this, [](PushNotificationViewController& self, kit::Control& c) {
                self.pushDisplayChanged(static_cast<kit::Switch&>(c));
            }),
            kit::ControlEvent::ValueChanged);
    }
    return pushDisplaySwitch_;
}

void PushNotificationViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("消息推送设置");
    auto save = std::make_shared<kit::Button>(kit::Rect(0, 0, 50, 40));
    save->setTitle("保存", kit::ControlState::Normal);
    save->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    save->addTarget(kit::weakCallback(*this, [](PushNotificationViewController& self, kit::Control&) {
                        self.savePushOptions();
                    }),
                    kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(save));
    tableView()->setTableFooterView(std::make_shared<kit::View>());
    // The fields are filled before the reload, so the first check mark comes from the stored
    // options and not from the defaults.
    refreshPushOptions();
    tableView()->reloadData();
}

void PushNotificationViewController::refreshPushOptions() {
    const im::PushOptions options = im::Client::shared()->pushOptions();
    _nickName = options.nickName;
    _pushDisplayStyle = options.displayStyle;
    _isNoDisturbing = options.noDisturbing;
    // With no-disturbing off the hours are not copied. On a fresh screen they stay -1 and -1,
    // which match the "关闭" entry and neither of the two entries with hours.
    if (_isNoDisturbing) {
        _noDisturbingStart = options.noDisturbingStartH;
        _noDisturbingEnd = options.noDisturbingEndH;
    }
    // Any style other than 0 shows as on. The stored number itself stays in the field until the
    // user moves the switch, which writes 1 or 0.
    pushDisplaySwitch()->setOn(_pushDisplayStyle != 0, true);
}

void PushNotificationViewController::pushDisplayChanged(kit::Switch& sender) {
    _pushDisplayStyle = sender.isOn() ? 1 : 0;
}

void PushNotificationViewController::savePushOptions() {
    auto client = im::Client::shared();
    // Read afresh so that options this screen does not edit go back with their current values.
    im::PushOptions options = client->pushOptions();
    bool changed = false;
    if (options.displayStyle != _pushDisplayStyle) {
        options.displayStyle = _pushDisplayStyle;
        changed = true;
    }
    // An empty nick name is never written, so it cannot wipe the one the client holds.
    if (!_nickName.empty() && _nickName != options.nickName) {
        options.nickName = _nickName;
        changed = true;
    }
    // The flag and both hours are compared and written as one group, so the stored hours always
    // belong to the stored flag.
    if (options.noDisturbing != _isNoDisturbing || options.noDisturbingStartH != _noDisturbingStart ||
        options.noDisturbingEndH != _noDisturbingEnd) {
        options.noDisturbing = _isNoDisturbing;
        options.noDisturbingStartH = int(_noDisturbingStart);
        options.noDisturbingEndH = int(_noDisturbingEnd);
        changed = true;
    }
    if (changed) client->updatePushOptions(options);
    // Leaves whether or not anything was sent; without a navigation controller the screen stays.
    if (auto nav = navigationController()) nav->popViewController(true);
}

int PushNotificationViewController::numberOfRows(kit::TableView&, int section) {
    return section == 0 ? 1 : int(std::size(kChoices));
}

std::string PushNotificationViewController::titleForHeader(kit::TableView&, int section) {
    return section == 1 ? "功能消息免打扰" : "";
}

std::shared_ptr<kit::TableViewCell> PushNotificationViewController::cellForRow(kit::TableView& table,
                                                                               kit::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "Cell");
    auto toggle = pushDisplaySwitch();
    if (indexPath.section == 0) {
        cell->textLabel()->setText("通知显示消息详情");
        cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
        const kit::Size size = toggle->frame().size;
        // Right-aligned with a margin of 10 and centred in height: in a table 320 wide, a switch
        // of 50 by 30 goes to x = 320 - 50 - 10 = 260 and y = (50 - 30) / 2 = 10.
        toggle->setFrame(kit::Rect(table.bounds().width() - size.width - 10, (kRowHeight - size.height) / 2,
                                   size.width, size.height));
        cell->contentView()->addSubview(toggle);
        return cell;
    }
    // A cell used for the switch's row before shows no switch here.
    if (toggle->superviewPtr() == cell->contentView().get()) toggle->removeFromSuperview();
    // The row is clamped into the table of choices: -1 reads entry 0 and 5 reads entry 2.
    const auto& choice = kChoices[std::min<size_t>(size_t(std::max(indexPath.row, 0)), std::size(kChoices) - 1)];
    cell->textLabel()->setText(choice.text);
    // Rows with hours compare the hours, the last row looks at the flag. Stored hours 22 and 7
    // check row 1; hours such as 23 and 6 match neither row, so no row is checked while the mode
    // is on.
    bool checked = false;
    if (choice.on)
        checked = _noDisturbingStart == choice.start && _noDisturbingEnd == choice.end;
    else
        checked = !_isNoDisturbing;
    cell->setAccessoryType(checked ? kit::TableViewCellAccessoryType::Checkmark
                                   : kit::TableViewCellAccessoryType::None);
    return cell;
}

// Sets the three fields together and reloads, which moves the check mark. The client is not told
// before the user saves.
void PushNotificationViewController::setNoDisturbing(bool on, int64_t start, int64_t end) {
    _isNoDisturbing = on;
    _noDisturbingStart = start;
    _noDisturbingEnd = end;
    tableView()->reloadData();
}

void PushNotificationViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section != 1 || indexPath.row < 0 || size_t(indexPath.row) >= std::size(kChoices)) return;
    const auto& choice = kChoices[size_t(indexPath.row)];
    // The night and off rows take effect at once; row 0 would silence the whole day and goes on to
    // the question below.
    if (indexPath.row != 0) {
        setNoDisturbing(choice.on, choice.start, choice.end);
        return;
    }
    kit::BlockAlertView::showAlert(
        "设置提醒", "此设置会导致全天都处于免打扰模式, 不会再收到推送消息. 是否继续?", "否", {"是"},
        kit::weakCallback(*this, [](PushNotificationViewController& self, int, bool cancelled) {
            // Declining leaves the fields alone, so the former choice keeps its check mark.
            if (cancelled) return;
            const auto& allDay = kChoices[0];
            self.setNoDisturbing(allDay.on, allDay.start, allDay.end);
        }));
}
