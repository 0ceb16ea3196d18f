/*
 * Draws the part of a chat row that does not depend on the message's kind: a tappable head image
 * and a name label under it, shown by this class for group messages only. The constructor makes
 * both views, setupSubviewsForMessageModel moves the image to the model's side, and
 * setMessageModel stores the model that layoutSubviews and headImagePressed read later. Layout
 * thus follows the last model set, which is why setting one asks for a new layout pass.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewBaseCell.h"

#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "platform/kit/graphics/Image.h"

EMChatViewBaseCell::EMChatViewBaseCell(const MessageModelPtr&, const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
    headImageView_ =
        std::make_shared<kit::ImageView>(kit::Rect(kHeadImageX, kCellPadding, kHeadImageSize, kHeadImageSize));
    headImageView_->setBackgroundColor(kit::Color::clear());
    headImageView_->setUserInteractionEnabled(true);
    // The recogniser lives on a subview of this cell, so it never outlives it.
    headImageView_->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(
        [this](kit::GestureRecognizer& recognizer) { headImagePressed(recognizer); }));
    contentView()->addSubview(headImageView_);

    nameLabel_ = std::make_shared<kit::Label>();
    nameLabel_->setBackgroundColor(kit::Color::clear());
    nameLabel_->setTextColor(kit::Color::gray());
    nameLabel_->setTextAlignment(kit::TextAlignment::Center);
    nameLabel_->setFont(kit::Font::system(11));
    nameLabel_->setNumberOfLines(2);
    contentView()->addSubview(nameLabel_);
}

std::shared_ptr<EMChatViewBaseCell> EMChatViewBaseCell::initWithMessageModel(const MessageModelPtr& model,
                                                                             const std::string& reuseIdentifier) {
    auto cell = std::make_shared<EMChatViewBaseCell>(model, reuseIdentifier);
    cell->setupSubviewsForMessageModel(model);
    return cell;
}

// A null model counts as a received message. In a row 320 wide an own message gets 320 - 40 - 5 =
// 275, a received one 5.
double EMChatViewBaseCell::headImageX(const MessageModelPtr& model, double width) {
    return model && model->isSender ? width - kHeadImageSize - kHeadImageX : kHeadImageX;
}

// The width used here is the cell's at creation; layoutSubviews computes the position again from
// the content view's width.
void EMChatViewBaseCell::setupSubviewsForMessageModel(const MessageModelPtr& model) {
    headImageView_->setFrame(
        kit::Rect(headImageX(model, bounds().width()), kCellPadding, kHeadImageSize, kHeadImageSize));
}

// Resets what a reused cell still shows of its last message; a subclass calls this first and then
// puts the real name and head image over it.
void EMChatViewBaseCell::setMessageModel(const MessageModelPtr& model) {
    messageModel_ = model;
    nameLabel_->setHidden(!(model && model->isChatGroup));
    // Head images come from the disk cache by user name; the model has no URL, so the placeholder shows.
    headImageView_->setImage(kit::Image::named(kHeadPlaceholderImage));
    setNeedsLayout();
}

// The numbers are those of MessageModel::type and have to agree with
// EMChatViewCell::bubbleViewForMessageModel: a cell keeps the bubble it was built with, so two
// kinds under one identifier would swap bubbles on reuse. An own image message gives
// "MessageCellSenderImage", a null model "MessageCellReceiver".
std::string EMChatViewBaseCell::cellIdentifierForMessageModel(const MessageModelPtr& model) {
    std::string identifier = "MessageCell";
    identifier += model && model->isSender ? "Sender" : "Receiver";
    switch (model ? model->type : 0) {
        case 1: identifier += "Text"; break;
        case 2: identifier += "Image"; break;
        case 3: identifier += "Video"; break;
        case 4: identifier += "Location"; break;
        case 5: identifier += "Audio"; break;
        default: break;
    }
    return identifier;
}

// Gives 40 + 8 = 48 for any model. Being static, it is hidden and not overridden by the method of
// the same name in EMChatViewCell, so the class named in the call decides which height is used.
double EMChatViewBaseCell::tableViewHeightForRow(kit::TableView&, kit::IndexPath, const MessageModelPtr&) {
    return kHeadImageSize + kCellPadding;
}

void EMChatViewBaseCell::headImagePressed(kit::GestureRecognizer& recognizer) {
    if (recognizer.state() != kit::GestureRecognized) return;
    // The event starts at the next responder, so this cell's own routerEvent does not see it. The
    // model sent along is null if none has been set yet.
    if (auto next = nextResponder())
        next->routerEvent(kRouterEventChatHeadImageTapEventName, {{kRouterEventMessageKey, messageModel_}});
}

void EMChatViewBaseCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const double x = headImageX(messageModel_, contentView()->bounds().width());
    headImageView_->setFrame(kit::Rect(x, kCellPadding, kHeadImageSize, kHeadImageSize));
    // The label runs from 8 + 40 = 48 down to 78, which fits the 80 that EMChatViewCell reserves
    // for other people's group messages.
    nameLabel_->setFrame(kit::Rect(x, headImageView_->frame().maxY(), kHeadImageSize, kNameLabelHeight));
}

void EMChatViewBaseCell::routerEvent(const std::string& name, const kit::RouterUserInfo& userInfo) {
    kit::TableViewCell::routerEvent(name, userInfo);
}
