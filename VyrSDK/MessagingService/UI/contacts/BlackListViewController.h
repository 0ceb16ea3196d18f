#pragma once
// The screen "黑名单": the messaging user names the user has blocked, in
// letter sections by their pinyin (names without one under "#"), each
// removable by a swipe, which unblocks the user. The list is read from the
// library when the screen loads and at every pull-to-refresh. The side index
// lists the non-empty sections and leads to each of them.

#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/EMBaseViewController.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/TableView.h"

class BlackListViewController : public EMBaseViewController,
                                public kit::TableViewDataSource,
                                public kit::TableViewDelegate,
                                public kit::RefreshControlDelegate {
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 22;
    static constexpr const char* kHeadImage = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";

    BlackListViewController();
    ~BlackListViewController() override;

    // One list of blocked user names per letter section, in the sections' order.
    const std::vector<std::vector<std::string>>& dataSource() const { return dataSource_; }
    const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
    std::shared_ptr<kit::TableView> tableView() const { return tableView_; }
    std::shared_ptr<kit::RefreshControl> slimeView() const { return slimeView_; }

    void viewDidLoad() override;
    void reloadDataSource();
    std::vector<std::vector<std::string>> sortDataArray(const std::vector<std::string>& names);

    // Table.
    int numberOfSections(kit::TableView&) override;
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return kRowHeight; }
    double heightForHeader(kit::TableView&, int section) override;
    std::shared_ptr<kit::View> viewForHeader(kit::TableView& table, int section) override;
    std::vector<std::string> sectionIndexTitles(kit::TableView&) override;
    int sectionForSectionIndexTitle(kit::TableView&, const std::string& title, int index) override;
    bool canEditRow(kit::TableView&, kit::IndexPath) override { return true; }
    kit::TableViewCellEditingStyle editingStyleForRow(kit::TableView&, kit::IndexPath) override {
        return kit::TableViewCellEditingStyle::Delete;
    }
    void commitEditingStyle(kit::TableView& table, kit::TableViewCellEditingStyle style,
                            kit::IndexPath indexPath) override;

    // Scrolling feeds the pull-to-refresh control.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
    void refreshControlDidStartRefreshing(kit::RefreshControl& control) override;

private:
    std::vector<std::vector<std::string>> dataSource_;
    std::vector<std::string> sectionTitles_;
    std::shared_ptr<kit::TableView> tableView_;
    std::shared_ptr<kit::RefreshControl> slimeView_;
};
