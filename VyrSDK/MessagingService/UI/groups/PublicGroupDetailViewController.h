#pragma once
// One public group: its name, owner and description, and a button that joins
// it. An open group (style 3) is joined at once; an approval group (style 2)
// gets an application with a short message typed in an alert, which the
// owner answers from the request list; any other style does nothing. A group
// the user belongs to shows a disabled "已加入".
//
// The button stays disabled until the group is known; a failed fetch says so
// and leaves it disabled. While a join or an application waits, the button
// takes no second one. Answers arriving after the screen has gone are dropped.

#include <memory>
#include <optional>
#include <string>

#include "platform/im/Error.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/ui/TableViewCell.h"
#include "platform/kit/ui/TableViewController.h"

class PublicGroupDetailViewController : public kit::TableViewController, public kit::AlertViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "DetailCell";
    static constexpr const char* kHeadImage = "Resource.bundle/images/EMChat/ChatGroup/groupPublicHeader";
    static constexpr const char* kFetchFailed = "加载数据失败";

    explicit PublicGroupDetailViewController(std::string groupId);

    const std::string& groupId() const { return groupId_; }
    im::GroupPtr group() const { return group_; }
    std::shared_ptr<kit::View> headerView();
    std::shared_ptr<kit::View> footerView();
    std::shared_ptr<kit::Button> footerButton() { return footerView(), footerButton_; }
    std::shared_ptr<kit::Label> nameLabel() { return headerView(), nameLabel_; }
    const std::optional<std::string>& groupOwnerNick() const { return groupOwnerNick_; }

    // Subject when there is one, else the id.
    static std::string displayName(const im::Group& group);
    // The description row's height for a text drawn in `font` within `width` points.
    static double descriptionHeight(const std::string& description, const kit::Font& font, double width);
    static bool isJoined(const im::GroupPtr& group);

    void viewDidLoad() override;
    void fetchGroupInfo();
    void reloadSubviewsInfo();
    void joinAction();
    void showMessageAlertView();
    void joinGroup(const std::string& groupId);
    void applyJoinGroup(const std::string& groupId, const std::string& groupName, const std::string& message);
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override;

    int numberOfRows(kit::TableView&, int) override { return 2; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;

private:
    using Self = PublicGroupDetailViewController;  // as the callbacks name the screen
    void fetched(im::GroupPtr group, const im::OptError& error);
    void answered(const char* failure, const im::OptError& error);
    // Gives a cell its titles and texts for the row.
    void fill(kit::TableViewCell& cell, int row) const;

    std::string groupId_;
    im::GroupPtr group_;
    std::shared_ptr<kit::View> headerView_;
    std::shared_ptr<kit::View> footerView_;
    std::shared_ptr<kit::Button> footerButton_;
    std::shared_ptr<kit::Label> nameLabel_;
    std::optional<std::string> groupOwnerNick_;
    std::shared_ptr<kit::AlertView> messagePrompt_;
    // A description cell laid out at the table's width, to measure the text in the font and the
    // width the row draws it with.
    std::shared_ptr<kit::TableViewCell> sizingCell_;
    bool waiting_ = false;  // a join or an application is out
};
