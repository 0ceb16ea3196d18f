#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"

#include <algorithm>

BaseTableViewCell::BaseTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
    bottomLineView_ = std::make_shared<kit::View>();
    bottomLineView_->setBackgroundColor(kit::Color::rgb255(207, 210, 213).withAlpha(0.7));
    bottomLineView_->setUserInteractionEnabled(false);
    contentView()->addSubview(bottomLineView_);
    textLabel()->setBackgroundColor(kit::Color::clear());
    // On the cell itself, so a press on the text counts like one on the image.
    headerLongPress_ = std::make_shared<kit::LongPressGestureRecognizer>(
        [this](kit::GestureRecognizer& r) { headerLongPress(r); });
    addGestureRecognizer(headerLongPress_);
}

void BaseTableViewCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const kit::Rect content = contentView()->bounds();
    imageView()->setFrame(kit::Rect(kImageLeft, kImageTop, kImageSide, kImageSide));
    const kit::Rect base = textLabel()->frame();
    const double x = kImageLeft + kImageSide + kTextGap;
    // The base layout's width, but never past the content's right margin: a row
    // without an image would otherwise push a long name off the row.
    const double width = std::max(0.0, std::min(base.width(), content.width() - kTextRightMargin - x));
    textLabel()->setFrame(kit::Rect(x, base.minY(), width, base.height()));
    bottomLineView_->setFrame(kit::Rect(0, content.height() - 1, content.width(), 1));
}

void BaseTableViewCell::headerLongPress(kit::GestureRecognizer& recognizer) {
    // Later states of the same press (moves, the lift) would report it again.
    if (recognizer.state() != kit::GestureState::Began) return;
    auto d = delegate_.lock();
    if (!d || !indexPath_) return;
    d->cellImageViewLongPressAtIndexPath(*indexPath_);
}
