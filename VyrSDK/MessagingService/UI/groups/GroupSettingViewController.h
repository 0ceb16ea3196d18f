#pragma once
// "群设置": how one group's messages reach the signed-in user. The push row
// says whether the group's push notifications alert ("接收并提示群消息") or
// arrive silently ("只接收不提示群消息"); anyone but the owner also has
// "屏蔽群消息", which hides the push row while on. The owner's push switch
// applies at once; anyone else changes the switches and then taps "保存",
// which sends only what differs from the group as last saved. A saved change
// is written into the group record, so a second "保存" sends nothing and the
// group detail reopens the screen with the new state. Overlapping waits share
// one overlay. Answers arriving after the screen has gone are dropped.

#include <memory>

#include "VyrSDK/MessagingService/UI/groups/GroupWaitOverlay.h"
#include "platform/im/Error.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableViewController.h"

class GroupSettingViewController : public kit::TableViewController {
public:
    static constexpr const char* kCellIdentifier = "Cell";

    explicit GroupSettingViewController(im::GroupPtr group);

    bool isOwner() const { return isOwner_; }
    im::GroupPtr group() const { return group_; }
    std::shared_ptr<kit::Switch> pushSwitch() const { return pushSwitch_; }
    std::shared_ptr<kit::Switch> blockSwitch() const { return blockSwitch_; }
    std::shared_ptr<kit::BarButtonItem> saveItem() const { return saveItem_; }

    void viewDidLoad() override;
    void isIgnoreGroup(bool ignore);
    void pushSwitchChanged();
    void blockSwitchChanged();
    void saveAction();
    void back();

    int numberOfRows(kit::TableView&, int) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 50; }
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    using Self = GroupSettingViewController;  // as the callbacks name the screen
    void answered(const im::OptError& error);

    im::GroupPtr group_;
    bool isOwner_ = false;
    std::shared_ptr<kit::Switch> pushSwitch_;
    std::shared_ptr<kit::Switch> blockSwitch_;
    std::shared_ptr<kit::BarButtonItem> saveItem_;
    GroupWaitOverlay waits_;
};
