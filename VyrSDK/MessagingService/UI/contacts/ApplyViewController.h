#pragma once
// The shared request list: model and screen of friend requests, group
// invitations and applications to join the user's groups. Rows live in memory
// (index 0 on top) and in the local store "UIDemo"; the user accepts or
// refuses each through the messaging library. Main thread only.
//
// The list fills itself from the store before its first use (not only when its
// view loads) and again after `clear`, once a user is signed in, so a request
// handed in early is not dropped by the first load and a new sign-in sees its
// stored requests.

#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/ApplyEntity.h"
#include "VyrSDK/MessagingService/UI/contacts/ApplyFriendCell.h"
#include "platform/kit/runtime/Value.h"
#include "platform/kit/ui/TableViewController.h"

class ApplyViewController : public kit::TableViewController, public ApplyFriendCellDelegate {
public:
    enum ApplyStyle { ApplyStyleFriend = 0, ApplyStyleGroupInvitation = 1, ApplyStyleJoinGroup = 2 };
    static constexpr const char* kCellIdentifier = "ApplyFriendCell";
    static constexpr const char* kGroupHeadImage = "Resource.bundle/images/EMChat/ChatGroup/groupPrivateHeader";

    static std::shared_ptr<ApplyViewController> shareController();
    explicit ApplyViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);

    const std::vector<std::shared_ptr<ApplyEntity>>& dataSource();

    void addNewApply(const kit::Dictionary& apply);
    void loadDataSourceFromLocalDB();
    void clear();
    void save();
    std::optional<std::string> loginUsername() const;
    void back();

    void applyCellAddFriendAtIndexPath(kit::IndexPath indexPath) override;
    void applyCellRefuseFriendAtIndexPath(kit::IndexPath indexPath) override;

    // View and table.
    void viewDidLoad() override;
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    std::shared_ptr<kit::ManagedContext> context();
    void ensureLoaded();
    void reloadTable();
    void answer(kit::IndexPath indexPath, bool accept);

    std::vector<std::shared_ptr<ApplyEntity>> _dataSource;
    bool loaded_ = false;
};
