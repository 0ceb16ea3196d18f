/*
 * Completes the chat row with the message's bubble, a send-state area for own messages, and the
 * nick and head image of a group sender. initWithMessageModel builds the views for one side and
 * kind; setMessageModel fills them and sizes the bubble; layoutSubviews then places the bubble
 * beside the head image and turns the model's status into a spinner, a resend button or nothing.
 * Row heights come from static methods that need only the model, so their switch over the kinds
 * must stay in step with the one that creates the bubbles.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"

#include <algorithm>
#include <cmath>

#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatLocationBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatVideoBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "app/core/MyCache.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/WeakCallback.h"

EMChatViewCell::EMChatViewCell(const MessageModelPtr& model, const std::string& reuseIdentifier)
    : EMChatViewBaseCell(model, reuseIdentifier) {
    headImageView()->setClipsToBounds(true);
    headImageView()->layer().setCornerRadius(3);
}

// Setup runs after construction because it is virtual: called from the base constructor, it would
// reach only the base version and leave the cell without bubble and status views.
std::shared_ptr<EMChatViewCell> EMChatViewCell::initWithMessageModel(const MessageModelPtr& model,
                                                                    const std::string& reuseIdentifier) {
    auto cell = std::make_shared<EMChatViewCell>(model, reuseIdentifier);
    cell->setupSubviewsForMessageModel(model);
    return cell;
}

// Meant to run once per cell, since a second run would add another bubble on top of the first. A
// null model gets neither status views nor a bubble.
void EMChatViewCell::setupSubviewsForMessageModel(const MessageModelPtr& model) {
    EMChatViewBaseCell::setupSubviewsForMessageModel(model);
    if (model && model->isSender) {
        // Holds the spinner and the resend button in the same 20 by 20 square, so hiding this one
        // view hides both. It starts hidden and is shown by layoutSubviews.
        activityView_ = std::make_shared<kit::View>(kit::Rect(0, 0, kStatusSize, kStatusSize));
        activityView_->setHidden(true);

        retryButton_ = std::make_shared<kit::Button>(kit::ButtonType::System);
        retryButton_->setFrame(kit::Rect(0, 0, kStatusSize, kStatusSize));
        retryButton_->setImage(kit::Image::named(kResendImage), kit::ControlState::Normal);
        // The button is this cell's own subview, so it never outlives it.
        retryButton_->addTarget([this](kit::Control& sender) { retryButtonPressed(sender); },
                                kit::ControlEvent::TouchUpInside);
        activityView_->addSubview(retryButton_);

        activtiy_ = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorStyle::Gray);
        activtiy_->setFrame(kit::Rect(0, 0, kStatusSize, kStatusSize));
        activtiy_->setBackgroundColor(kit::Color::clear());
        activityView_->addSubview(activtiy_);
        contentView()->addSubview(activityView_);
    }
    bubbleView_ = bubbleViewForMessageModel(model);
    if (bubbleView_) contentView()->addSubview(bubbleView_);
}

std::shared_ptr<EMChatBaseBubbleView> EMChatViewCell::bubbleViewForMessageModel(const MessageModelPtr& model) {
    switch (model ? model->type : 0) {
        case 1: return std::make_shared<EMChatTextBubbleView>();
        case 2: return std::make_shared<EMChatImageBubbleView>();
        case 3: return std::make_shared<EMChatVideoBubbleView>();
        case 4: return std::make_shared<EMChatLocationBubbleView>();
        case 5: return std::make_shared<EMChatAudioBubbleView>();
        default: return nullptr;
    }
}

// The fallback of 40 lies below both least row heights, so a row without a bubble ends up at 50 or
// 80 before the padding.
double EMChatViewCell::bubbleViewHeightForMessageModel(const MessageModelPtr& model) {
    switch (model ? model->type : 0) {
        case 1: return EMChatTextBubbleView::heightForBubbleWithObject(model);
        case 2: return EMChatImageBubbleView::heightForBubbleWithObject(model);
        case 3: return EMChatVideoBubbleView::heightForBubbleWithObject(model);
        case 4: return EMChatLocationBubbleView::heightForBubbleWithObject(model);
        case 5: return EMChatAudioBubbleView::heightForBubbleWithObject(model);
        default: return kUnknownBubbleHeight;
    }
}

// A bubble 63.7 high is cut to 63 and gives 63 + 8 = 71, but 80 + 8 = 88 for another person's
// group message. Own group messages need no extra room because applyNick hides their label.
double EMChatViewCell::tableViewHeightForRow(kit::TableView&, kit::IndexPath, const MessageModelPtr& model) {
    const double bubble = std::trunc(bubbleViewHeightForMessageModel(model));
    const bool othersInGroup = model && model->isChatGroup && !model->isSender;
    return std::max(bubble, othersInGroup ? kLeastGroupRowHeight : kLeastRowHeight) + kCellPadding;
}

// The base call comes first because showSender reads the stored model. The bubble is sized after
// it has its model, and layoutSubviews relies on that size.
void EMChatViewCell::setMessageModel(const MessageModelPtr& model) {
    EMChatViewBaseCell::setMessageModel(model);
    if (model && model->isChatGroup) showSender();
    if (bubbleView_) {
        bubbleView_->setModel(model);
        bubbleView_->sizeToFit();
    }
}

// Needs a model to be set, as it reads it unchecked. The label is hidden for own messages even in
// a group, overriding what the base cell decided.
void EMChatViewCell::applyNick(const std::optional<std::string>& nick) {
    // No nick (or the stored "null"): the sender's user name, never the last sender's nick of a reused cell.
    const bool hasNick = nick && !nick->empty() && *nick != kNullNick;
    nameLabel()->setText(hasNick ? *nick : messageModel()->username);
    nameLabel()->setHidden(messageModel()->isSender);
}

void EMChatViewCell::showSender() {
    // A copy, because the callback below keeps the name that was asked for while the cell's model
    // may change.
    const std::string username = messageModel()->username;
    // With a dictionary the loader is not asked at all: a name missing from it falls back to the
    // user name, and the head image comes from the cache or is the default one.
    if (dictNicks_) {
        auto it = dictNicks_->find(username);
        applyNick(it != dictNicks_->end() ? std::optional<std::string>(it->second) : std::nullopt);
        auto head = MyCache::currentCache()->imageForKey(username);
        headImageView()->setImage(head ? head : kit::Image::named(EMUserInfoLoader::kDefaultHeadImage));
        return;
    }
    // Until the loader answers, the row shows nobody's nick.
    applyNick(std::nullopt);
    EMUserInfoLoader::sharedInstance()->fetchUserInfoWithUserName(
        username, kit::weakCallback(*this, [username](EMChatViewCell& self, const std::optional<std::string>& nick,
                                                      const std::shared_ptr<kit::Image>& head) {
            // The cell may show another sender's message by now.
            const auto& now = self.messageModel();
            // The check is by sender, not by message: an answer for "ann" is dropped if the row
            // now shows "bob" or a one-to-one chat, but still used if it shows another group
            // message from "ann".
            if (!now || !now->isChatGroup || now->username != username) return;
            self.applyNick(nick);
            self.headImageView()->setImage(head ? head : kit::Image::named(EMUserInfoLoader::kDefaultHeadImage));
        }));
}

// The event carries the cell as a shared pointer, so a receiver can hold on to it. Unlike a tap on
// the head image, it starts at this cell, whose routerEvent passes it on.
void EMChatViewCell::retryButtonPressed(kit::Control&) {
    auto self = std::static_pointer_cast<EMChatViewCell>(sharedView());
    routerEvent(kResendButtonTapEventName, {{kRouterEventResendCellKey, self}});
}

void EMChatViewCell::layoutSubviews() {
    EMChatViewBaseCell::layoutSubviews();
    if (!bubbleView_) return;
    const kit::Rect head = headImageView()->frame();
    const kit::Size size = bubbleView_->frame().size;
    const bool own = messageModel() && messageModel()->isSender;
    // With the head image at 275 and a bubble 120 wide, an own bubble starts at 275 - 120 - 5 =
    // 150. The fixed 50 for received messages is the head image's 5 + 40 plus the same gap of 5.
    const double x = own ? head.minX() - size.width - kBubbleGap : kBubbleX;
    bubbleView_->setFrame(kit::Rect(x, head.minY(), size.width, size.height));
    // Cells for received messages end here. The container, spinner and button are created
    // together, so testing the container covers all three.
    if (!activityView_ || !messageModel()) return;
    // Left of the bubble and centred on its height: for a bubble at x 150, y 8 and 60 high, this
    // gives x 150 - 20 - 5 = 125 and y 8 + 30 - 10 = 28.
    activityView_->setFrame(kit::Rect(x - kStatusSize - kBubbleGap, head.minY() + size.height / 2 - kStatusSize / 2,
                                      kStatusSize, kStatusSize));
    // A reused cell still has the view states of its last message, so sending and failed each set
    // the container, the spinner and the button. After a failed message, for example, sending must
    // hide the button and show the spinner again. The status is read only here, so a changed one
    // appears with the next layout pass.
    switch (messageModel()->status) {
        case 1:  // sending
            activityView_->setHidden(false);
            retryButton_->setHidden(true);
            activtiy_->setHidden(false);
            activtiy_->startAnimating();
            break;
        case 2:  // delivered
            activityView_->setHidden(true);
            activtiy_->stopAnimating();
            break;
        case 3:  // failed
            activityView_->setHidden(false);
            activtiy_->stopAnimating();
            activtiy_->setHidden(true);
            retryButton_->setHidden(false);
            break;
        default: break;
    }
}
