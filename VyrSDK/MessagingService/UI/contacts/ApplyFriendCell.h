#pragma once
// A row of the request list: head image, title, the request's text, and the
// "接受" and "拒绝" buttons, which tell the delegate the row's index path.

#include <memory>
#include <string>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/IndexPath.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableViewCell.h"

class ApplyFriendCellDelegate {
public:
    virtual ~ApplyFriendCellDelegate() = default;
    virtual void applyCellAddFriendAtIndexPath(kit::IndexPath indexPath) = 0;
    virtual void applyCellRefuseFriendAtIndexPath(kit::IndexPath indexPath) = 0;
};

class ApplyFriendCell : public kit::TableViewCell {
public:
    ApplyFriendCell(kit::TableViewCellStyle style, std::string reuseIdentifier);

    // Held weakly: the list owns its cells.
    std::shared_ptr<ApplyFriendCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplyFriendCellDelegate> d) { delegate_ = std::move(d); }
    kit::IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(kit::IndexPath p) { indexPath_ = p; }
    // The user whose name and head the row waits for; an answer for anyone
    // else (the cell was reused meanwhile) is dropped.
    const std::string& shownApplicant() const { return shownApplicant_; }
    void setShownApplicant(std::string user) { shownApplicant_ = std::move(user); }

    std::shared_ptr<kit::ImageView> headerImageView() const { return headerImageView_; }
    std::shared_ptr<kit::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<kit::Label> contentLabel() const { return contentLabel_; }
    std::shared_ptr<kit::Button> addButton() const { return addButton_; }
    std::shared_ptr<kit::Button> refuseButton() const { return refuseButton_; }
    std::shared_ptr<kit::View> bottomLineView() const { return bottomLineView_; }

    static double heightWithContent(const std::optional<std::string>& content);

    void addFriend();
    void refuseFriend();
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::weak_ptr<ApplyFriendCellDelegate> delegate_;
    kit::IndexPath indexPath_;
    std::string shownApplicant_;
    std::shared_ptr<kit::ImageView> headerImageView_;
    std::shared_ptr<kit::Label> titleLabel_;
    std::shared_ptr<kit::Label> contentLabel_;
    std::shared_ptr<kit::Button> addButton_;
    std::shared_ptr<kit::Button> refuseButton_;
    std::shared_ptr<kit::View> bottomLineView_;
};
