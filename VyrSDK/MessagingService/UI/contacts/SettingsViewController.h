#pragma once
// "设置": the messaging module's own settings. A switch for the library's
// automatic sign-in (showing the library's setting when the screen loads; the
// screen keeps no copy), rows that open the push-notification settings, the
// black list and the diagnostics page, and a button that signs the user out
// of the messaging service: on success the shared request list is emptied
// before "loginStateChange" NO is posted. The sign-out's answer holds the
// screen weakly.

#include <memory>

#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableViewController.h"

class SettingsViewController : public kit::TableViewController {
public:
    static constexpr double kRowHeight = 50;
    enum Row { AutoLoginRow = 0, PushRow, BlackListRow, DebugRow, RowCount };

    explicit SettingsViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);

    // Made on first read; the sign-out button's title names the user signed in then.
    std::shared_ptr<kit::View> footerView();
    std::shared_ptr<kit::Switch> autoLoginSwitch();
    std::shared_ptr<kit::Label> beInvitedLabel();

    void viewDidLoad() override;
    void autoLoginChanged(kit::Switch& sender);
    void beInvitedChanged(kit::Switch&) {}
    void refreshConfig();
    void logoutAction();

    int numberOfRows(kit::TableView&, int) override { return RowCount; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return kRowHeight; }
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    std::shared_ptr<kit::View> footerView_;
    std::shared_ptr<kit::Switch> autoLoginSwitch_;
    std::shared_ptr<kit::Label> beInvitedLabel_;
};
