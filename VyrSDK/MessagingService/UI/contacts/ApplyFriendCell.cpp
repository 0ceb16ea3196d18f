/*
 * Builds the row's views once in the constructor and places them in `layoutSubviews`, where the
 * presence of request text decides how the title is laid out. `heightWithContent` runs before a
 * row exists and must agree with that layout, so its constants and the ones in `layoutSubviews`
 * have to change together. Button presses go to the delegate with the index path the list last
 * set.
 */
#include "VyrSDK/MessagingService/UI/contacts/ApplyFriendCell.h"

#include "platform/kit/graphics/Font.h"

ApplyFriendCell::ApplyFriendCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
    auto content = contentView();
    headerImageView_ = std::make_shared<kit::ImageView>(kit::Rect(10, 10, 40, 40));
    headerImageView_->layer().setCornerRadius(5);
    headerImageView_->setClipsToBounds(true);
    headerImageView_->setBackgroundColor(kit::Color::clear());
    content->addSubview(headerImageView_);

    titleLabel_ = std::make_shared<kit::Label>();
    titleLabel_->setFont(kit::Font::boldSystem(15));
    titleLabel_->setTextColor(kit::Color::black());
    titleLabel_->setBackgroundColor(kit::Color::clear());
    content->addSubview(titleLabel_);

    contentLabel_ = std::make_shared<kit::Label>();
    contentLabel_->setFont(kit::Font::system(14));
    contentLabel_->setTextColor(kit::Color::gray());
    contentLabel_->setNumberOfLines(0);
    contentLabel_->setBackgroundColor(kit::Color::clear());
    content->addSubview(contentLabel_);

    // Both buttons differ only in title, colour and action. The handler goes through `this` at
    // press time, so it sees the current index path and delegate, not those at construction.
    auto makeButton = [&](const char* title, kit::Color colour, void (ApplyFriendCell::*action)()) {
        auto button = std::make_shared<kit::Button>(kit::ButtonType::Custom);
        button->setTitle(title, kit::ControlState::Normal);
        button->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
        button->titleLabel()->setFont(kit::Font::system(14));
        button->setBackgroundColor(colour);
        button->setClipsToBounds(true);
        button->addTarget([this, action](kit::Control&) { (this->*action)(); }, kit::ControlEvent::TouchUpInside);
        content->addSubview(button);
        return button;
    };
    addButton_ = makeButton("接受", kit::Color::rgb255(10, 82, 104), &ApplyFriendCell::addFriend);
    refuseButton_ = makeButton("拒绝", kit::Color::rgb255(87, 186, 205), &ApplyFriendCell::refuseFriend);

    bottomLineView_ = std::make_shared<kit::View>();
    bottomLineView_->setBackgroundColor(kit::Color::rgb255(207, 210, 213));
    bottomLineView_->setAlpha(0.7);
    content->addSubview(bottomLineView_);
}

// Measures with the content label's font at width 140, which is the label's width when the content
// is 320 wide: 320 - 60 - 120. Text 34 high gives 74; text of 20 or less, or none, gives 60.
double ApplyFriendCell::heightWithContent(const std::optional<std::string>& content) {
    if (!content || content->empty()) return 60;
    kit::Size size = kit::Font::system(14).measure(*content, kit::Size(140, 0), kit::LineBreakMode::CharWrap);
    return size.height > 20 ? size.height + 40 : 60;
}

void ApplyFriendCell::addFriend() {
    if (auto d = delegate()) d->applyCellAddFriendAtIndexPath(indexPath_);
}

void ApplyFriendCell::refuseFriend() {
    if (auto d = delegate()) d->applyCellRefuseFriendAtIndexPath(indexPath_);
}

// Clearing the applicant makes a late answer for the previous user fail the comparison in the
// list's callback.
void ApplyFriendCell::prepareForReuse() {
    kit::TableViewCell::prepareForReuse();
    shownApplicant_.clear();
    titleLabel_->setText("");
    contentLabel_->setText("");
    headerImageView_->setImage(nullptr);
}

void ApplyFriendCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    kit::Rect bounds = contentView()->bounds();
    double w = bounds.size.width, h = bounds.size.height;
    bool hasContent = !contentLabel_->text().empty();
    double x = 10 + 40 + 10, width = w - x - 120;
    // With text, the title takes 20 and the text the rest: a row of 74 leaves 74 - 20 - 20 = 34,
    // the measured height. Without text, the title fills the row between the margins of 10.
    double titleHeight = hasContent ? 20 : h - 20;
    titleLabel_->setFrame(kit::Rect(x, 10, width, titleHeight));
    contentLabel_->setFrame(hasContent ? kit::Rect(x, 10 + titleHeight, width, h - 20 - titleHeight) : kit::Rect());
    // The two buttons take up the 120 points that the text width leaves free at the right edge.
    addButton_->setFrame(kit::Rect(w - 60, (h - 30) / 2, 50, 30));
    refuseButton_->setFrame(kit::Rect(w - 120, (h - 30) / 2, 50, 30));
    bottomLineView_->setFrame(kit::Rect(0, h - 1, w, 1));
}
