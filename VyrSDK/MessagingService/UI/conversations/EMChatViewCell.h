#pragma once
// The chat screen's message row: the base cell's head image and nick name, the
// bubble of the message's kind and, for the user's own messages, the delivery
// state left of the bubble (a spinner while sending, a resend button once
// failed). The resend button sends kResendButtonTapEventName with this cell
// under "kShouldResendCell"; everything else is the bubble's.
//
// Nick names in group chats: from dictNicks when the chat screen handed them
// over at creation, else from the user-info loader, whose answer may come
// after the cell was reused and is then dropped. A sender without a nick
// shows its user name, never the previous sender's nick.

#include <memory>
#include <optional>
#include <string>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewBaseCell.h"
#include "platform/kit/ui/ActivityIndicatorView.h"
#include "platform/kit/ui/Button.h"

class EMChatViewCell : public EMChatViewBaseCell {
public:
    static constexpr double kStatusSize = 20;
    static constexpr double kBubbleGap = 5;
    static constexpr double kBubbleX = 50;  // received messages
    static constexpr double kUnknownBubbleHeight = 40;
    static constexpr double kLeastRowHeight = 50;
    static constexpr double kLeastGroupRowHeight = 80;  // room for the nick name under the head image
    static constexpr const char* kResendImage = "Resource.bundle/images/EMChat/ChatView/messageSendFail";
    static constexpr const char* kNullNick = "null";

    EMChatViewCell(const MessageModelPtr& model, const std::string& reuseIdentifier);

    static std::shared_ptr<EMChatViewCell> initWithMessageModel(const MessageModelPtr& model,
                                                                const std::string& reuseIdentifier);

    // Present only in cells made for the user's own messages.
    std::shared_ptr<kit::ActivityIndicatorView> activtiy() const { return activtiy_; }
    std::shared_ptr<kit::View> activityView() const { return activityView_; }
    std::shared_ptr<kit::Button> retryButton() const { return retryButton_; }
    // Null for a kind without a bubble.
    std::shared_ptr<EMChatBaseBubbleView> bubbleView() const { return bubbleView_; }

    const std::optional<EMUserInfoLoader::NickDictionary>& dictNicks() const { return dictNicks_; }
    void setDictNicks(std::optional<EMUserInfoLoader::NickDictionary> nicks) { dictNicks_ = std::move(nicks); }

    void setupSubviewsForMessageModel(const MessageModelPtr& model) override;
    void setMessageModel(const MessageModelPtr& model) override;
    // A new bubble of the model's kind, or null for another kind.
    static std::shared_ptr<EMChatBaseBubbleView> bubbleViewForMessageModel(const MessageModelPtr& model);
    static double bubbleViewHeightForMessageModel(const MessageModelPtr& model);
    // The bubble's height without its fraction, at least 50 (80 for others' group
    // messages), plus 8.
    static double tableViewHeightForRow(kit::TableView& tableView, kit::IndexPath indexPath,
                                        const MessageModelPtr& model);

    bool canBecomeFirstResponder() const override { return true; }
    void retryButtonPressed(kit::Control& sender);
    void layoutSubviews() override;

private:
    void showSender();
    void applyNick(const std::optional<std::string>& nick);

    std::shared_ptr<kit::ActivityIndicatorView> activtiy_;
    std::shared_ptr<kit::View> activityView_;
    std::shared_ptr<kit::Button> retryButton_;
    std::shared_ptr<EMChatBaseBubbleView> bubbleView_;
    std::optional<EMUserInfoLoader::NickDictionary> dictNicks_;
};
