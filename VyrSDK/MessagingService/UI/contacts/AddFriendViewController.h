#pragma once
// "添加好友": the user types a messaging user name; the screen refuses the
// user's own name and the name of someone whose friend request waits in the
// request list, shows the name as the single result row, and on a tap checks
// the local contact list, asks for a short message and sends a friend request
// through the messaging library. The name is not looked up on the server:
// whether it exists is the library's answer to the request.
//
// The prompt remembers the name it was opened for, so a search made while it
// is up does not send the request to another user. Main thread only; the
// request blocks the main thread until the library answers.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/IndexPath.h"
#include "platform/kit/ui/TableViewController.h"
#include "platform/kit/ui/TextField.h"

class AddFriendViewController : public kit::TableViewController,
                                public kit::TextFieldDelegate,
                                public kit::AlertViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "AddFriendCell";
    static constexpr const char* kHeadImage = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";
    static constexpr double kRowHeight = 50;

    explicit AddFriendViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);

    std::vector<std::string>& dataSource() { return dataSource_; }
    void setDataSource(std::vector<std::string> d) { dataSource_ = std::move(d); }
    // Made on first use.
    std::shared_ptr<kit::View> headerView();
    void setHeaderView(std::shared_ptr<kit::View> v) { headerView_ = std::move(v); }
    std::shared_ptr<kit::TextField> textField();
    void setTextField(std::shared_ptr<kit::TextField> f) { textField_ = std::move(f); }
    const std::optional<kit::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    void setSelectedIndexPath(std::optional<kit::IndexPath> p) { selectedIndexPath_ = p; }

    void viewDidLoad() override;

    void searchAction();
    bool didBuddyExist(const std::string& username) const;
    bool hasSendBuddyRequest(const std::string& username) const;
    void showMessageAlertView();
    void sendFriendApplyAtIndexPath(kit::IndexPath indexPath, const std::string& message);

    // The request's message: "<me>：<text>", or "<me> 邀请你为好友" without a text.
    static std::string applyMessage(const std::string& me, const std::string& typed);

    bool textFieldShouldReturn(kit::TextField& field) override;
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override;

    int numberOfRows(kit::TableView&, int section) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return kRowHeight; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    std::optional<std::string> rowName(kit::IndexPath indexPath) const;
    void sendFriendApply(const std::string& username, const std::string& message);

    std::vector<std::string> dataSource_;
    std::shared_ptr<kit::View> headerView_;
    std::shared_ptr<kit::TextField> textField_;
    std::optional<kit::IndexPath> selectedIndexPath_;
    std::shared_ptr<kit::AlertView> messagePrompt_;
    std::string promptedName_;  // the user the open prompt asks about
};
