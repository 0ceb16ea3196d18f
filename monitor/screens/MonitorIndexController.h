#pragma once
// The first tab: where signing in starts and where the device tree is listed.
// It presents the automatic log-in screen or the log-in form; once either
// reports a complete log-in it mirrors the SDK's tree (organisational nodes
// and their cameras) into rows. Group rows open and close; a camera row opens
// the live view. Pulling the list down signs in to the platform again.
//
// The rows point into the SDK's tree, which every log-in frees as it starts:
// when told a log-in is starting the screen detaches them (they keep showing
// from their copies of the records, so a failed refresh leaves the list as it
// was) and builds them anew from the new tree.
//
// The search bar filters by camera name: each node with its cameras whose
// name holds the typed text (ASCII letters in either case).

#include <memory>
#include <vector>

#include "app/signin/AutoLoginViewController.h"
#include "app/signin/LoginViewController.h"
#include "monitor/screens/BaseSearchBarViewController.h"
#include "monitor/screens/MonitorGroupTableViewCell.h"
#include "monitor/screens/MonitorListTableViewCell.h"
#include "monitor/core/TreeNode.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/RefreshControl.h"

class CVyrCallBackManager;
struct VyrTreeNodeData;

class MonitorIndexController : public BaseSearchBarViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public kit::RefreshControlDelegate,
                               public MonitorGroupTableViewCellDelegate,
                               public MonitorListTableViewCellDelegate,
                               public LoginViewControllerDelegate,
                               public AutoLoginViewControllerDelegate {
public:
    static constexpr double kGroupRowHeight = 40;
    static constexpr double kRefreshRebuildDelay = 0.5;
    static constexpr const char* kRefreshFailed = "登录失败，请稍后重试";

    MonitorIndexController();
    ~MonitorIndexController() override;

    const std::shared_ptr<TreeNode>& deviceTree() const { return _deviceTree; }
    const std::vector<std::shared_ptr<TreeNode>>& nodesArray() const { return nodesArray_; }
    const std::vector<std::shared_ptr<TreeNode>>& filteredNodes() const { return filteredNodes_; }
    std::shared_ptr<kit::RefreshControl> slimeView() const { return slimeView_; }
    bool isRefreshLogin() const { return _bRefreshLogin; }

    void viewDidLoad() override;
    void makeSubview();
    void addAction();

    void loginViewControllerDidLoginSucceed() override { loadData(); }
    void autoLoginViewControllerDidLoginSucceed() override { loadData(); }
    void loadData();
    void loadNodes();
    // Mirrors `nodeData` and its children into `node`.
    void AddUINodebyNodeData(const std::shared_ptr<TreeNode>& node, VyrTreeNodeData* nodeData);
    static bool isNodeOnline(const TreeNode& node);
    // A camera row that opens the live view: not expired and online.
    static bool isPlayableCamera(const TreeNode& node);

    void monitorGroupTableViewCellDidSelectedExpandOrShrink(MonitorGroupTableViewCell& cell) override;
    void monitorListTableViewCellDidSelectedRealTime(MonitorListTableViewCell& cell) override;
    void monitorListTableViewCellDidSelectedHistory(MonitorListTableViewCell& cell) override;

    void refreshLogin();
    void refreshLoginResultCallback(int code);
    void reloadTableViewDataSource();

    // Look-ups over the rows that nothing calls: the neighbour camera of the
    // same node (not expired, online), wrapping around; the row of a camera id.
    std::shared_ptr<TreeNode> GetNextNode(const std::shared_ptr<TreeNode>& node) const;
    std::shared_ptr<TreeNode> GetPrevNode(const std::shared_ptr<TreeNode>& node) const;
    std::shared_ptr<TreeNode> GetNodeByCameraID(const std::string& cameraId) const;

    // Lists.
    int numberOfRows(kit::TableView& table, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
    void refreshControlDidStartRefreshing(kit::RefreshControl&) override { reloadTableViewDataSource(); }

    // Search.
    void searchDisplayControllerWillBeginSearch(kit::SearchDisplayController&) override;
    void searchDisplayControllerDidEndSearch(kit::SearchDisplayController&) override;
    bool shouldReloadTableForSearchString(kit::SearchDisplayController&, const std::string& text) override;

private:
    const std::vector<std::shared_ptr<TreeNode>>& rowsOf(const kit::TableView& table) const;
    std::shared_ptr<TreeNode> neighbour(const std::shared_ptr<TreeNode>& node, int step) const;
    // The tree is about to be freed: no row may follow it any more.
    void detachTree();
    // The search results for the text: every row when it is empty.
    void filterCameras(const std::string& text);
    void showAlert(const std::string& message);

    std::shared_ptr<TreeNode> _deviceTree;
    bool _bRefreshLogin = false;
    std::unique_ptr<CVyrCallBackManager> _loginManager;
    std::vector<std::shared_ptr<TreeNode>> nodesArray_;
    std::vector<std::shared_ptr<TreeNode>> filteredNodes_;
    std::shared_ptr<kit::RefreshControl> slimeView_;
    kit::NotificationCenter::ObserverId loginObserver_ = 0;
    kit::CancelToken rebuild_;
};
