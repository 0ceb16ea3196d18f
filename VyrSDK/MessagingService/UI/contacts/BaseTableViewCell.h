#pragma once
// The one-line row of the chat module's lists: a small square head image at
// the left, the text beside it, a thin line along the bottom edge, and a long
// press anywhere on the row reported once to the delegate with the row's
// index path. A cell without a delegate or without an index path reports
// nothing.

#include <memory>
#include <optional>
#include <string>

#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/IndexPath.h"
#include "platform/kit/ui/TableViewCell.h"
#include "platform/kit/ui/View.h"

class BaseTableCellDelegate {
public:
    virtual ~BaseTableCellDelegate() = default;
    virtual void cellImageViewLongPressAtIndexPath(kit::IndexPath indexPath) = 0;
};

class BaseTableViewCell : public kit::TableViewCell {
public:
    static constexpr double kImageLeft = 10, kImageTop = 8, kImageSide = 34;
    static constexpr double kTextGap = 10;  // between the image and the text
    static constexpr double kTextRightMargin = 15;

    explicit BaseTableViewCell(kit::TableViewCellStyle style = kit::TableViewCellStyle::Default,
                               std::string reuseIdentifier = "");

    // Held weakly: the list owns its cells, not the other way round.
    std::shared_ptr<BaseTableCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BaseTableCellDelegate> d) { delegate_ = std::move(d); }
    // The row the cell shows; the list sets it at each configuration.
    const std::optional<kit::IndexPath>& indexPath() const { return indexPath_; }
    void setIndexPath(std::optional<kit::IndexPath> p) { indexPath_ = p; }
    std::shared_ptr<kit::View> bottomLineView() const { return bottomLineView_; }

    void layoutSubviews() override;

private:
    void headerLongPress(kit::GestureRecognizer& recognizer);

    std::weak_ptr<BaseTableCellDelegate> delegate_;
    std::optional<kit::IndexPath> indexPath_;
    std::shared_ptr<kit::View> bottomLineView_;
    std::shared_ptr<kit::LongPressGestureRecognizer> headerLongPress_;
};
