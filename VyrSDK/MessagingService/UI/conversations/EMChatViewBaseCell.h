#pragma once
// The row of one chat message: the sender's head image on the sender's side
// and, in group chats, the sender's nick name under it. What draws the message
// itself comes with EMChatViewCell. A cell never acts on a tap: a tap on the
// head image goes up the responder chain as
// kRouterEventChatHeadImageTapEventName.
//
// Cells are made through initWithMessageModel, which builds the subviews for
// the model's side and kind once; the reuse identifier names side and kind,
// so a reused cell always has the right ones. The caller then sends
// setMessageModel, as it does on every reuse.

#include <memory>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/IndexPath.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableViewCell.h"

namespace kit {
class TableView;
}

class EMChatViewBaseCell : public kit::TableViewCell {
public:
    static constexpr double kHeadImageSize = 40;
    static constexpr double kHeadImageX = 5;
    static constexpr double kCellPadding = 8;  // above the head image, and below the row's content
    static constexpr double kNameLabelHeight = 30;
    static constexpr const char* kHeadPlaceholderImage = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead";

    // Use initWithMessageModel; the constructor leaves the side's subviews unbuilt.
    EMChatViewBaseCell(const MessageModelPtr& model, const std::string& reuseIdentifier);

    static std::shared_ptr<EMChatViewBaseCell> initWithMessageModel(const MessageModelPtr& model,
                                                                    const std::string& reuseIdentifier);

    const MessageModelPtr& messageModel() const { return messageModel_; }
    virtual void setMessageModel(const MessageModelPtr& model);
    std::shared_ptr<kit::ImageView> headImageView() const { return headImageView_; }
    std::shared_ptr<kit::Label> nameLabel() const { return nameLabel_; }

    // "MessageCell", then "Sender" or "Receiver", then the kind ("Text", "Image",
    // "Video", "Location", "Audio"; nothing for another kind).
    static std::string cellIdentifierForMessageModel(const MessageModelPtr& model);
    static double tableViewHeightForRow(kit::TableView& tableView, kit::IndexPath indexPath,
                                        const MessageModelPtr& model);

    // Places the head image on the model's side; subclasses add their views.
    virtual void setupSubviewsForMessageModel(const MessageModelPtr& model);
    void headImagePressed(kit::GestureRecognizer& recognizer);

    void layoutSubviews() override;
    // Passed on unchanged.
    void routerEvent(const std::string& name, const kit::RouterUserInfo& userInfo) override;

protected:
    // The head image's x in a row of the given width.
    static double headImageX(const MessageModelPtr& model, double width);

private:
    MessageModelPtr messageModel_;
    std::shared_ptr<kit::ImageView> headImageView_;
    std::shared_ptr<kit::Label> nameLabel_;
};
