#pragma once
// The row of a camera: its name over a background picture, a live button and
// a history button. Its views come from the interface file
// "MonitorListTableViewCell" (MonitorListTableViewCellInterface.cpp).

#include <memory>

#include "monitor/core/TreeNode.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableViewCell.h"

class MonitorListTableViewCell;

// Builds the row's views into `owner`, the root of the interface file, and connects its outlets and actions.
void BuildMonitorListTableViewCellInterface(MonitorListTableViewCell& owner);

class MonitorListTableViewCellDelegate {
public:
    virtual ~MonitorListTableViewCellDelegate() = default;
    virtual void monitorListTableViewCellDidSelectedRealTime(MonitorListTableViewCell&) = 0;
    virtual void monitorListTableViewCellDidSelectedHistory(MonitorListTableViewCell&) = 0;
};

class MonitorListTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* kIdentifier = "monitorlisttableviewcell";
    static constexpr double kHeight = 100;

    // Loads the interface file: a cell with its outlets connected.
    static std::shared_ptr<MonitorListTableViewCell> loadFromInterface();
    MonitorListTableViewCell();

    std::shared_ptr<kit::Label> monitorNameLabel() const { return monitorNameLabel_; }
    std::shared_ptr<kit::ImageView> monitorBackgroundImgView() const { return monitorBackgroundImgView_; }
    std::shared_ptr<kit::Button> startMonitoringBtn() const { return startMonitoringBtn_; }
    std::shared_ptr<kit::Button> historyMonitorBtn() const { return historyMonitorBtn_; }
    // Not held.
    MonitorListTableViewCellDelegate* delegate() const { return delegate_; }
    void setDelegate(MonitorListTableViewCellDelegate* d) { delegate_ = d; }
    std::shared_ptr<TreeNode> deviceNode() const { return deviceNode_; }
    void setDeviceNode(std::shared_ptr<TreeNode> node) { deviceNode_ = std::move(node); }

    void RealTimeAction(kit::Button& sender);
    void historyAction(kit::Button& sender);
    void prepareForReuse() override;

private:
    friend void BuildMonitorListTableViewCellInterface(MonitorListTableViewCell& owner);
    std::shared_ptr<kit::Label> monitorNameLabel_;
    std::shared_ptr<kit::ImageView> monitorBackgroundImgView_;
    std::shared_ptr<kit::Button> startMonitoringBtn_;
    std::shared_ptr<kit::Button> historyMonitorBtn_;
    MonitorListTableViewCellDelegate* delegate_ = nullptr;
    std::shared_ptr<TreeNode> deviceNode_;
};
