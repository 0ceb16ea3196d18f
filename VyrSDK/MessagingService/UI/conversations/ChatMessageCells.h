#pragma once
// The rows of the chat screen's table: a time row, and a message row with the
// sender's head, the group sender's name, the bubble of the message's kind and,
// for own messages, the delivery state (a spinner while sending, the resend
// button after a failure). The resend button sends kResendButtonTapEventName
// up the responder chain with the cell under "kShouldResendCell".

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/kit/ui/ActivityIndicatorView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"

class ChatTimeRowCell : public kit::TableViewCell {
public:
    ChatTimeRowCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    void layoutSubviews() override;
};

class ChatRowCell : public kit::TableViewCell {
public:
    using Nicks = std::map<std::string, std::string>;
    static constexpr double kHeadSize = 40;
    static constexpr double kPadding = 8;

    // "MessageCell" + side + kind: a reused cell already has the right bubble.
    static std::string cellIdentifierForMessageModel(const MessageModelPtr& model);
    static std::shared_ptr<ChatRowCell> initWithMessageModel(const MessageModelPtr& model,
                                                             const std::string& reuseIdentifier);
    // The bubble's height, at least the head's (and the name's under it in a group), plus the padding.
    static double tableViewHeightForRowAtIndexPath(kit::TableView&, kit::IndexPath, const MessageModelPtr& model);

    ChatRowCell(const MessageModelPtr& model, std::string reuseIdentifier);
    void setMessageModel(MessageModelPtr model);
    const MessageModelPtr& messageModel() const { return model_; }
    void setDictNicks(std::optional<Nicks> nicks) { nicks_ = std::move(nicks); }
    std::shared_ptr<EMChatBaseBubbleView> bubbleView() const { return bubble_; }
    std::shared_ptr<kit::Label> nameLabel() const { return nameLabel_; }
    std::shared_ptr<kit::Button> retryButton() const { return retryButton_; }
    std::shared_ptr<kit::ActivityIndicatorView> activityView() const { return activity_; }
    bool canBecomeFirstResponder() const override { return true; }
    void layoutSubviews() override;

private:
    MessageModelPtr model_;
    std::optional<Nicks> nicks_;
    std::shared_ptr<kit::ImageView> headImageView_;
    std::shared_ptr<kit::Label> nameLabel_;
    std::shared_ptr<EMChatBaseBubbleView> bubble_;
    std::shared_ptr<kit::View> statusView_;
    std::shared_ptr<kit::ActivityIndicatorView> activity_;
    std::shared_ptr<kit::Button> retryButton_;
};
