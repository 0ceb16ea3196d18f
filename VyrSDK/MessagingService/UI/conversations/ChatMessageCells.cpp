/*
 * Row height, bubble class and reuse identifier are all derived here from a message's type and
 * side, and must stay in step. The constructor builds the subviews that fit one type and side,
 * setMessageModel fills them, and layoutSubviews places them and shows the delivery state. A
 * reused cell gets a new model but keeps its bubble, so it may only take messages with the same
 * identifier. The height comes from the model alone through static functions, so it can be worked
 * out without a cell.
 */
#include "VyrSDK/MessagingService/UI/conversations/ChatMessageCells.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatLocationBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatVideoBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "app/MyCache.h"
#include "platform/kit/graphics/Image.h"

namespace {

// The choice is made once, when the cell is built. A type outside 1 to 5 gets the plain base
// bubble. A new type needs a case here, one in bubbleHeight and a word in
// cellIdentifierForMessageModel, or cells would be reused with the wrong bubble.
std::shared_ptr<EMChatBaseBubbleView> bubbleFor(int type) {
    switch (type) {
        case 1: return std::make_shared<EMChatTextBubbleView>();
        case 2: return std::make_shared<EMChatImageBubbleView>();
        case 3: return std::make_shared<EMChatVideoBubbleView>();
        case 4: return std::make_shared<EMChatLocationBubbleView>();
        case 5: return std::make_shared<EMChatAudioBubbleView>();
        default: return std::make_shared<EMChatBaseBubbleView>();
    }
}

double bubbleHeight(const MessageModelPtr& m) {
    switch (m->type) {
        case 1: return EMChatTextBubbleView::heightForBubbleWithObject(m);
        case 2: return EMChatImageBubbleView::heightForBubbleWithObject(m);
        case 3: return EMChatVideoBubbleView::heightForBubbleWithObject(m);
        case 4: return EMChatLocationBubbleView::heightForBubbleWithObject(m);
        case 5: return EMChatAudioBubbleView::heightForBubbleWithObject(m);
        // 40 lies under the smallest row content of 50, so for an unknown type the minimum in
        // tableViewHeightForRowAtIndexPath decides.
        default: return 40;
    }
}

}  // namespace

ChatTimeRowCell::ChatTimeRowCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier)) {
    textLabel()->setTextAlignment(kit::TextAlignment::Center);
    textLabel()->setFont(kit::Font::system(14));
    textLabel()->setTextColor(kit::Color::gray());
    textLabel()->setBackgroundColor(kit::Color::clear());
}

// The base class lays out first, so the full-width frame set here is the one that stays and the
// centred text sits in the middle of the row.
void ChatTimeRowCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    textLabel()->setFrame(contentView()->bounds());
}

std::string ChatRowCell::cellIdentifierForMessageModel(const MessageModelPtr& model) {
    static const char* const kinds[] = {"", "Text", "Image", "Video", "Location", "Audio"};
    const int t = model->type;
    // An own image gives "MessageCellSenderImage". The range test guards the array index: type 7
    // from another user gives plain "MessageCellReceiver", which all unknown types can share
    // because they have the same base bubble.
    return std::string("MessageCell") + (model->isSender ? "Sender" : "Receiver") + (t >= 1 && t <= 5 ? kinds[t] : "");
}

std::shared_ptr<ChatRowCell> ChatRowCell::initWithMessageModel(const MessageModelPtr& model,
                                                               const std::string& reuseIdentifier) {
    return std::make_shared<ChatRowCell>(model, reuseIdentifier);
}

double ChatRowCell::tableViewHeightForRowAtIndexPath(kit::TableView&, kit::IndexPath, const MessageModelPtr& model) {
    // A received group message needs room for the head (40) and the name label under it (30),
    // hence 80; otherwise the head alone sets the minimum. A bubble of 43.6 is floored to 43,
    // raised to 50 and gives a row of 58, or 88 for a received group message.
    const double least = model->isChatGroup && !model->isSender ? 80 : 50;
    return std::max(std::floor(bubbleHeight(model)), least) + kPadding;
}

ChatRowCell::ChatRowCell(const MessageModelPtr& model, std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    headImageView_ = std::make_shared<kit::ImageView>(kit::Rect(0, kPadding, kHeadSize, kHeadSize));
    headImageView_->layer().setCornerRadius(3);
    headImageView_->setClipsToBounds(true);
    contentView()->addSubview(headImageView_);

    nameLabel_ = std::make_shared<kit::Label>();
    nameLabel_->setFont(kit::Font::system(11));
    nameLabel_->setTextColor(kit::Color::gray());
    nameLabel_->setNumberOfLines(2);
    nameLabel_->setTextAlignment(kit::TextAlignment::Center);
    nameLabel_->setLineBreakMode(kit::LineBreakMode::CharWrap);
    contentView()->addSubview(nameLabel_);

    bubble_ = bubbleFor(model->type);
    contentView()->addSubview(bubble_);

    // For received messages these three views stay null, which layoutSubviews tests through
    // statusView_ and callers of retryButton() and activityView() must expect.
    if (model->isSender) {
        statusView_ = std::make_shared<kit::View>(kit::Rect(0, 0, 20, 20));
        activity_ = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorStyle::Gray);
        activity_->setFrame(statusView_->bounds());
        statusView_->addSubview(activity_);
        retryButton_ = std::make_shared<kit::Button>(kit::ButtonType::Custom, statusView_->bounds());
        retryButton_->setImage(kit::Image::named("Resource.bundle/images/EMChat/ChatView/messageSendFail"),
                               kit::ControlState::Normal);
        retryButton_->setAccessibilityLabel("resend");
        // The button lives inside the cell, so its action may hold the cell plainly.
        retryButton_->addTarget(
            [this](kit::Control&) {
                // std::any gives its value back only under the exact stored type, so the pointer
                // is cast to the base cell type first; a receiver has to ask for
                // shared_ptr<kit::TableViewCell>, not for ChatRowCell.
                auto cell = std::static_pointer_cast<kit::TableViewCell>(sharedView());
                routerEvent(kResendButtonTapEventName, {{kRouterEventResendCellKey, std::any(cell)}});
            },
            kit::ControlEvent::TouchUpInside);
        statusView_->addSubview(retryButton_);
        contentView()->addSubview(statusView_);
    }
}

// The model must not be null. Call setDictNicks before this, because the nick is looked up here
// and a later change of the nicks does not reach the label by itself. Positions and delivery state
// are left to the layout pass requested at the end.
void ChatRowCell::setMessageModel(MessageModelPtr model) {
    model_ = std::move(model);
    bubble_->setModel(model_);
    auto head = MyCache::currentCache()->imageForKey(model_->username);
    headImageView_->setImage(head ? head : kit::Image::named(EMUserInfoLoader::kDefaultHeadImage));
    // A group shows who wrote, by nick when one is known, else by user name.
    const bool showName = model_->isChatGroup && !model_->isSender;
    nameLabel_->setHidden(!showName);
    if (showName) {
        std::string name = model_->username;
        if (nicks_) {
            auto it = nicks_->find(model_->username);
            // An empty nick, or one holding the literal text "null", counts as unknown and leaves
            // the user name in place.
            if (it != nicks_->end() && !it->second.empty() && it->second != "null") name = it->second;
        }
        nameLabel_->setText(name);
    }
    setNeedsLayout();
}

void ChatRowCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    // A layout pass can come before the first setMessageModel, when there is no side or size to
    // lay out by.
    if (!model_) return;
    const double w = contentView()->bounds().width();
    const double headX = model_->isSender ? w - kHeadSize - 5 : 5;
    headImageView_->setFrame(kit::Rect(headX, kPadding, kHeadSize, kHeadSize));
    // The label is 5 wider than the head on both sides and runs from 48 to 78, inside the row's
    // minimum of 88.
    nameLabel_->setFrame(kit::Rect(headX - 5, kHeadSize + kPadding, kHeadSize + 10, 30));
    const kit::Size size = bubble_->sizeThatFits(kit::Size{});
    // The bubble sits 5 from the head, towards the middle. With a width of 320 and a bubble 100
    // wide, an own message has its head at 275 and its bubble at 170; a received one has them at 5
    // and 50.
    const double bubbleX = model_->isSender ? headX - size.width - 5 : headX + kHeadSize + 5;
    bubble_->setFrame(kit::Rect(bubbleX, kPadding, size.width, size.height));
    if (statusView_) {
        // The 20-wide status box goes left of the bubble with a gap of 5 and is centred on its
        // height: a bubble 50 high puts it at 8 + 15 = 23.
        statusView_->setFrame(kit::Rect(bubbleX - 25, kPadding + (size.height - 20) / 2, 20, 20));
        const int status = model_->status;
        // Status 2 hides the whole box, 1 shows the spinner and 3 the resend button; another value
        // leaves the box visible but empty. The status is read only during layout, so a change in
        // the model shows after the next layout pass.
        statusView_->setHidden(status == 2);
        activity_->setHidden(status != 1);
        if (status == 1)
            activity_->startAnimating();
        else
            activity_->stopAnimating();
        retryButton_->setHidden(status != 3);
    }
}
