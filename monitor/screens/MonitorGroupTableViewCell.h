#pragma once
// The row of an organisational node: its name, and an arrow that shows
// whether the node is open. The whole row is a button that opens or closes it.

#include <memory>

#include "monitor/core/TreeNode.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/TableViewCell.h"

class MonitorGroupTableViewCell;

class MonitorGroupTableViewCellDelegate {
public:
    virtual ~MonitorGroupTableViewCellDelegate() = default;
    virtual void monitorGroupTableViewCellDidSelectedExpandOrShrink(MonitorGroupTableViewCell&) {}
};

class MonitorGroupTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* kIdentifier = "groupNodeIdentifier";
    explicit MonitorGroupTableViewCell(std::string reuseIdentifier = kIdentifier);

    // Not held.
    MonitorGroupTableViewCellDelegate* delegate() const { return delegate_; }
    void setDelegate(MonitorGroupTableViewCellDelegate* d) { delegate_ = d; }
    std::shared_ptr<kit::Button> cellBtn() const { return cellBtn_; }
    std::shared_ptr<kit::Button> expandBtn() const { return expandBtn_; }
    std::shared_ptr<TreeNode> deviceNode() const { return deviceNode_; }
    void setDeviceNode(std::shared_ptr<TreeNode> node) { deviceNode_ = std::move(node); }

    void expandAction();
    void prepareForReuse() override;

private:
    MonitorGroupTableViewCellDelegate* delegate_ = nullptr;
    std::shared_ptr<kit::Button> cellBtn_;
    std::shared_ptr<kit::Button> expandBtn_;
    std::shared_ptr<TreeNode> deviceNode_;
};
