#pragma once
// The result row of the add-friend screen: the shared list row with a small
// "添加" marker at its right. The marker takes no touches: a tap anywhere on
// the row selects it.

#include <memory>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "platform/kit/ui/Label.h"

class AddFriendCell : public BaseTableViewCell {
public:
    static constexpr double kLabelWidth = 50, kLabelHeight = 30;
    static constexpr double kTextShrink = 70;  // the text label leaves room for the marker

    explicit AddFriendCell(kit::TableViewCellStyle style = kit::TableViewCellStyle::Default,
                           std::string reuseIdentifier = "");

    std::shared_ptr<kit::Label> addLabel() const { return addLabel_; }
    void setAddLabel(std::shared_ptr<kit::Label> label) { addLabel_ = std::move(label); }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::Label> addLabel_;
};
