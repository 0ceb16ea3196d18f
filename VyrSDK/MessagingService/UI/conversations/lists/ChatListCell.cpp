#include "VyrSDK/MessagingService/UI/conversations/lists/ChatListCell.h"

#include "platform/kit/ui/ImageView.h"

ChatListCell::ChatListCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
    timeLabel_ = std::make_shared<kit::Label>(kit::Rect(240, 7, 80, 16));
    timeLabel_->setFont(kit::Font::system(13));
    timeLabel_->setBackgroundColor(kit::Color::clear());
    contentView()->addSubview(timeLabel_);

    unreadLabel_ = std::make_shared<kit::Label>(kit::Rect(45, 0, 20, 20));
    unreadLabel_->setBackgroundColor(kit::Color::red());
    unreadLabel_->setTextColor(kit::Color::white());
    unreadLabel_->setTextAlignment(kit::TextAlignment::Center);
    unreadLabel_->setFont(kit::Font::system(11));
    unreadLabel_->layer().setCornerRadius(10);
    unreadLabel_->setClipsToBounds(true);
    contentView()->addSubview(unreadLabel_);

    detailLabel_ = std::make_shared<kit::Label>(kit::Rect(65, 30, 175, 20));
    detailLabel_->setFont(kit::Font::system(15));
    detailLabel_->setTextColor(kit::Color::lightGray());
    detailLabel_->setBackgroundColor(kit::Color::clear());
    contentView()->addSubview(detailLabel_);

    lineView_ = std::make_shared<kit::View>(kit::Rect(0, 0, contentView()->bounds().width(), 1));
    lineView_->setBackgroundColor(kit::Color::rgba(207 / 255.0, 210 / 255.0, 213 / 255.0, 0.7));
    contentView()->addSubview(lineView_);

    textLabel()->setBackgroundColor(kit::Color::clear());
}

double ChatListCell::badgeFontSize(int64_t count) {
    if (count < 10) return 13;
    if (count < 99) return 12;
    return 10;
}

void ChatListCell::setName(std::string name) {
    name_ = std::move(name);
    textLabel()->setText(name_);
}

void ChatListCell::layoutSubviews() {
    // The base layout places the image view only when it has an image.
    imageView()->setImage(placeholderImage_);
    kit::TableViewCell::layoutSubviews();
    imageView()->setFrame(kit::Rect(10, 7, 45, 45));
    textLabel()->setText(name_);
    textLabel()->setFrame(kit::Rect(65, 7, 175, 20));
    detailLabel_->setText(detailMsg_);
    timeLabel_->setText(time_);

    if (unreadCount_ < 1) {
        unreadLabel_->setHidden(true);
    } else {
        unreadLabel_->setFont(kit::Font::system(badgeFontSize(unreadCount_)));
        unreadLabel_->setHidden(false);
        contentView()->bringSubviewToFront(unreadLabel_.get());
        unreadLabel_->setText(std::to_string(unreadCount_));
    }

    const kit::Rect line = lineView_->frame();
    const kit::Rect content = contentView()->bounds();
    lineView_->setFrame(kit::Rect(line.minX(), content.height() - 1, line.width() > 0 ? line.width() : content.width(),
                                  line.height()));
}

void ChatListCell::keepBadgeRed() {
    if (!unreadLabel_->isHidden()) unreadLabel_->setBackgroundColor(kit::Color::red());
}

void ChatListCell::setSelected(bool selected, bool animated) {
    kit::TableViewCell::setSelected(selected, animated);
    keepBadgeRed();
}

void ChatListCell::setHighlighted(bool highlighted, bool animated) {
    kit::TableViewCell::setHighlighted(highlighted, animated);
    keepBadgeRed();
}
