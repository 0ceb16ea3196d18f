#pragma once
// "消息推送设置": the push-notification options of the signed-in user kept by
// the messaging service. Whether a notification shows the message's details
// (a switch), and the no-disturbing hours: all day, at night 22:00-7:00, or
// off. Read from the library when the screen loads, edited in the screen's
// own fields, written back through the library when the user saves and
// something changed (without waiting for the answer); saving always leaves.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableViewController.h"

class PushNotificationViewController : public kit::TableViewController {
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 30;

    explicit PushNotificationViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);

    std::shared_ptr<kit::Switch> pushDisplaySwitch();

    void viewDidLoad() override;
    void refreshPushOptions();
    void pushDisplayChanged(kit::Switch& sender);
    void savePushOptions();

    // What the screen holds now (the edited copy).
    int32_t pushDisplayStyle() const { return _pushDisplayStyle; }
    bool isNoDisturbing() const { return _isNoDisturbing; }
    int64_t noDisturbingStart() const { return _noDisturbingStart; }
    int64_t noDisturbingEnd() const { return _noDisturbingEnd; }

    // Table.
    int numberOfSections(kit::TableView&) override { return 2; }
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return kRowHeight; }
    double heightForHeader(kit::TableView&, int section) override { return section == 1 ? kHeaderHeight : 0; }
    std::string titleForHeader(kit::TableView&, int section) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    void setNoDisturbing(bool on, int64_t start, int64_t end);

    int32_t _pushDisplayStyle = 0;
    bool _isNoDisturbing = false;
    int64_t _noDisturbingStart = -1;
    int64_t _noDisturbingEnd = -1;
    std::string _nickName;
    std::shared_ptr<kit::Switch> pushDisplaySwitch_;
};
