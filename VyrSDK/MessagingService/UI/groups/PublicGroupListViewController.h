#pragma once
// "公有群组": every public group the messaging service knows, fetched when
// the screen loads and at each pull-to-refresh; a tap opens the group's
// detail; the search bar filters the groups by subject as the user types.
//
// A failed refresh keeps the rows already shown and says so. A pull while a
// load is still out starts no second one (one wait, one overlay). The search
// works on a copy of the rows taken at each keystroke, so a refill while it
// runs is safe; its late results and the library's late answers reach only a
// screen that is still there.

#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "platform/im/Error.h"
#include "platform/im/Group.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/TableViewController.h"

class PublicGroupListViewController : public kit::TableViewController,
                                      public kit::SearchBarDelegate,
                                      public kit::RefreshControlDelegate {
public:
    static constexpr const char* kCellIdentifier = "GroupCell";
    static constexpr const char* kResultCellIdentifier = "ContactListCell";
    static constexpr const char* kPublicHead = "Resource.bundle/images/EMChat/ChatGroup/groupPublicHeader";
    static constexpr const char* kPrivateHead = "Resource.bundle/images/EMChat/ChatGroup/groupPrivateHeader";
    static constexpr const char* kLoadFailed = "加载数据失败";
    static constexpr double kRowHeight = 50;

    explicit PublicGroupListViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);

    const std::vector<im::GroupPtr>& dataSource() const { return dataSource_; }
    std::shared_ptr<EMSearchBar> searchBar();
    std::shared_ptr<kit::RefreshControl> slimeView();
    std::shared_ptr<EMSearchDisplayController> searchController();
    bool isLoading() const { return loading_; }

    void viewDidLoad() override;
    void reloadDataSource();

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

private:
    using Self = PublicGroupListViewController;  // as the callbacks name the screen
    void loaded(std::vector<im::GroupPtr> groups, const im::OptError& error);
    im::GroupPtr resultAt(size_t row) const;
    void open(const im::GroupPtr& group);

    std::vector<im::GroupPtr> dataSource_;
    std::shared_ptr<EMSearchBar> searchBar_;
    std::shared_ptr<kit::RefreshControl> slimeView_;
    std::shared_ptr<EMSearchDisplayController> searchController_;
    bool loading_ = false;
};
