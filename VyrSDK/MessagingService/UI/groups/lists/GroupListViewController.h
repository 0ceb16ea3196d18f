#pragma once
// "群组": the signed-in user's groups as the messaging library holds them,
// each with the public or private head and its subject (the id when it has
// none). A tap opens the group's chat; the bar leads to the public groups and
// to the create-group form; the search bar filters by subject as the user
// types; a pull fetches the user's groups from the service again.
//
// The list follows the library: a changed group list (after creating,
// joining, leaving) or an updated group refills it, on screen or not. A failed
// pull keeps the rows shown and says so; a pull while one is out asks nothing
// more. The search works on a copy of the rows taken at each keystroke, so a
// refill while it runs is safe; late results and late answers of the library
// reach only a screen that is still there.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "platform/im/ClientDelegate.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/TableViewController.h"

class GroupListViewController : public kit::TableViewController,
                                public kit::SearchBarDelegate,
                                public kit::RefreshControlDelegate,
                                public im::ChatDelegate {
public:
    static constexpr const char* kCellIdentifier = "GroupCell";
    static constexpr const char* kResultCellIdentifier = "ContactListCell";
    static constexpr const char* kPublicHead = "Resource.bundle/images/EMChat/ChatGroup/groupPublicHeader";
    static constexpr const char* kPrivateHead = "Resource.bundle/images/EMChat/ChatGroup/groupPrivateHeader";
    static constexpr const char* kCreateImage = "Resource.bundle/images/EMChat/Contacts/add.png";
    static constexpr const char* kPublicGroupsImage = "Resource.bundle/images/EMChat/ChatGroup/nav_createGroup";
    static constexpr const char* kRefreshFailed = "获取群组失败";
    static constexpr double kRowHeight = 50;

    using NickMap = std::map<std::string, std::string>;

    explicit GroupListViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);
    ~GroupListViewController() override;

    // Handed on unchanged to the create-group form.
    const std::optional<NickMap>& dictNicks() const { return dictNicks_; }
    void setDictNicks(std::optional<NickMap> nicks) { dictNicks_ = std::move(nicks); }

    const std::vector<im::GroupPtr>& dataSource() const { return dataSource_; }
    std::shared_ptr<EMSearchBar> searchBar();
    std::shared_ptr<kit::RefreshControl> slimeView();
    std::shared_ptr<EMSearchDisplayController> searchController();
    // A pull's fetch is out.
    bool isFetching() const { return fetching_; }

    void viewDidLoad() override;
    // Refills the rows from the library's local list (no service call).
    void reloadDataSource();
    void showPublicGroupList();
    void createGroup();

    int numberOfRows(kit::TableView&, int) override { return int(dataSource_.size()); }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return kRowHeight; }
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;
    void scrollViewDidScroll(kit::ScrollView&) override;
    void scrollViewDidEndDragging(kit::ScrollView&, bool willDecelerate) override;

    void searchBarTextDidBeginEditing(kit::SearchBar& bar) override;
    void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(kit::SearchBar& bar) override;
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override;

    void refreshControlDidStartRefreshing(kit::RefreshControl& control) override;

    void groupListUpdated(const std::vector<im::GroupPtr>& groups, const im::OptError& error) override;
    void groupUpdated(const im::GroupPtr& group, const im::OptError& error) override;

private:
    using Self = GroupListViewController;  // as the callbacks name the screen
    void fetched(std::vector<im::GroupPtr> groups, const im::OptError& error);
    im::GroupPtr resultAt(size_t row) const;
    void openChat(const im::GroupPtr& group, bool withTitle);

    std::optional<NickMap> dictNicks_;
    std::vector<im::GroupPtr> dataSource_;
    std::shared_ptr<EMSearchBar> searchBar_;
    std::shared_ptr<kit::RefreshControl> slimeView_;
    std::shared_ptr<EMSearchDisplayController> searchController_;
    bool registered_ = false;
    bool fetching_ = false;
};
