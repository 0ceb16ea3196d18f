/*
 * Makes the marker once, in the constructor, then on each layout pass narrows the row's text and
 * centres the marker vertically.
 */
#include "VyrSDK/MessagingService/UI/contacts/AddFriendCell.h"

#include "platform/kit/graphics/Font.h"

AddFriendCell::AddFriendCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : BaseTableViewCell(style, std::move(reuseIdentifier)) {
    const kit::Rect b = bounds();
    // In a row 320 wide the marker spans x 260 to 310, ending 10 short of the right edge.
    addLabel_ = std::make_shared<kit::Label>(kit::Rect(b.width() - 60, 0, kLabelWidth, kLabelHeight));
    addLabel_->setBackgroundColor(kit::Color::rgb255(10, 82, 104));
    addLabel_->setTextAlignment(kit::TextAlignment::Center);
    addLabel_->setText("添加");
    addLabel_->setTextColor(kit::Color::white());
    addLabel_->setFont(kit::Font::system(14));
    addLabel_->setUserInteractionEnabled(false);
    contentView()->addSubview(addLabel_);
}

void AddFriendCell::layoutSubviews() {
    BaseTableViewCell::layoutSubviews();
    kit::Rect text = textLabel()->frame();
    // Starts from the frame the base layout has just left; a text 50 wide becomes 0, not -20.
    text.size.width = std::max(0.0, text.width() - kTextShrink);
    textLabel()->setFrame(text);
    kit::Rect marker = addLabel_->frame();
    // A row 50 high puts the marker at y 10.
    marker.origin.y = (bounds().height() - kLabelHeight) / 2;
    addLabel_->setFrame(marker);
}
