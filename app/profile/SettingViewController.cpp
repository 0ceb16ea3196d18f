/*
 * Shows the settings as a grouped table whose first section has a heading row followed by the
 * switches. viewDidLoad() fills datas_ before it attaches the table's data source, and the table
 * methods read everything from that list. Cell set-up, the choice of page and the log-out button
 * are shared with the profile page through AccountRows. The screen keeps the switches itself, so
 * cells only borrow them.
 */
#include "app/profile/SettingViewController.h"

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/profile/AccountRows.h"
#include "app/profile/LogOut.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"

SettingViewController::SettingViewController() {
    for (auto& s : switches_) s = AccountRows::messageSwitch();
}

void SettingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
    setTitle("系统设置");
    // Row 0 of section 0 is a heading, so the switches belong to rows 1 to 3. The section order
    // must agree with AccountRows::pageForSection(), which sees only the section number.
    datas_ = {{"通知设置", "平台消息开关", "系统消息开关", "报警消息开关"}, {"修改密码"}, {"意见反馈"}, {"关于我们"}, {AccountRows::kLogOutRow}};
    auto root = view();
    auto background = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    background->setFrame(root->bounds());
    root->addSubview(background);
    mtableview_ = std::make_shared<kit::TableView>(root->frame(), kit::TableViewStyle::Grouped);
    // Fitted to the view as the bars take their room, so the last rows stay reachable.
    mtableview_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    mtableview_->setBackgroundColor(kit::Color::clear());
    mtableview_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    auto self = std::static_pointer_cast<SettingViewController>(sharedController());
    mtableview_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    mtableview_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    root->addSubview(mtableview_);
}

int SettingViewController::numberOfSections(kit::TableView&) { return int(datas_.size()); }

// A section outside the list, or a call before viewDidLoad() has filled it, gives 0.
int SettingViewController::numberOfRows(kit::TableView&, int section) {
    return section >= 0 && size_t(section) < datas_.size() ? int(datas_[size_t(section)].size()) : 0;
}

double SettingViewController::heightForRow(kit::TableView&, kit::IndexPath indexPath) {
    return indexPath.row == 0 ? 44 : 50;
}

double SettingViewController::heightForHeader(kit::TableView&, int section) { return section == 0 ? 0.1 : 10; }

double SettingViewController::heightForFooter(kit::TableView&, int) { return 4; }

std::shared_ptr<kit::TableViewCell> SettingViewController::cellForRow(kit::TableView& table, kit::IndexPath indexPath) {
    // Names both kinds of extra view that this method may add to a cell; a further kind would need
    // its own tag here.
    auto cell = AccountRows::dequeueSetCell(table, {kLineTag, kLogOutButtonTag});

    const std::string& entry = datas_[size_t(indexPath.section)][size_t(indexPath.row)];
    // Only section 0 has more than one row, so a row other than 0 is a switch row. The heading
    // shifts the index by one: row 1 takes switch 0, row 3 takes switch 2.
    if (indexPath.row != 0) {
        cell->textLabel()->setText("  " + entry);
        cell->textLabel()->setFont(kit::Font::system(14));
        cell->textLabel()->setTextColor(kit::Color::rgb255(50, 50, 50));
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        cell->setAccessoryView(switches_.at(size_t(indexPath.row - 1)));
    } else {
        cell->textLabel()->setText(entry);
        cell->textLabel()->setFont(kit::Font::system(17));
        cell->textLabel()->setTextColor(kit::Color::black());
        if (indexPath.section != 0)
            cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
        else
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    }
    if (indexPath.section == 0) {
        const bool heading = indexPath.row == 0;
        // The line fills the last point of its row, so it follows heightForRow(): 43 in the
        // 44-point heading, 49 in a 50-point switch row. Change the two together.
        auto line = std::make_shared<kit::View>(kit::Rect(20, heading ? 43 : 49, 290, 1));
        line->setBackgroundColor(heading ? kit::Color::rgba(1.0, 62.0 / 255, 0) : kit::Color::gray().withAlpha(0.2));
        line->setTag(kLineTag);
        cell->contentView()->addSubview(line);
    }
    if (entry == AccountRows::kLogOutRow)
        AccountRows::makeLogOutCell(
            *cell, view()->bounds().size.width, kLogOutButtonTag,
            kit::weakCallback(*this, [](SettingViewController& s, kit::Control&) { s.loginOffAction(); }));
    return cell;
}

void SettingViewController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    auto next = AccountRows::pageForSection(indexPath.section);
    // Sections without a page, such as the switches, end here with the row merely deselected.
    if (!next) return;
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

// The platform log-off is called first; the other way round it would come when the log-in form is
// already being presented.
void SettingViewController::loginOffAction() {
    SdkLoginOff();
    LogOut::showLoginForm();
}

// Sets nothing but the title, so mtableview() returns a null pointer on this page.
void ThemeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("个性主题");
}
