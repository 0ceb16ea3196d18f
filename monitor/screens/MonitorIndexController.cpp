/*
 * Shows the SDK's tree of groups and cameras as one flat table, with search, pull-to-refresh and
 * log-in around it. loadData mirrors the SDK tree into TreeNode objects under _deviceTree,
 * loadNodes flattens those into nodesArray_, and the table methods read that array or, for the
 * search table, filteredNodes_. Opening or closing a group changes its node, then flattens and
 * reloads again. Since a log-in replaces the SDK's tree, detachTree cuts the mirror loose
 * beforehand, and rows then live on the nodes' own records until loadData builds a new mirror.
 */
#include "monitor/screens/MonitorIndexController.h"

#include <chrono>
#include <functional>
#include <cmath>
#include <thread>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/base/AppDelegate.h"
#include "app/signin/PlatformLogin.h"
#include "app/core/Preference.h"
#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/AutoAddDeviceViewController.h"
#include "monitor/screens/HistoryViewController.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/Keychain.h"
#include "platform/kit/text/Format.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TabBarItem.h"

namespace {

const kit::Color kOnlineColour = kit::Color::rgb255(255, 59, 0);
constexpr double kQuarterTurn = M_PI / 2;

// Null for a missing node and for one detached from the SDK's tree, so callers must test the
// result before they follow it.
VyrTreeNodeData* sdkNode(const std::shared_ptr<TreeNode>& node) { return node ? node->m_pNodeData() : nullptr; }

// Points into the node's own record, so it is valid only while the node is held. A null result is
// how the rest of this code tells a group, or a missing node, from a camera.
const VyrNetTreeSXT* cameraOf(const std::shared_ptr<TreeNode>& node) {
    return node && node->cameraRecord() ? &*node->cameraRecord() : nullptr;
}

// ASCII letters folded, so "lobby" finds "Lobby"; other characters as they are.
std::string folded(std::string text) {
    // Working byte by byte does not damage UTF-8 text, because the bytes of its multi-byte
    // characters all lie outside the A to Z range.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

MonitorIndexController::MonitorIndexController() {
    setTitle("监控");
    auto item = std::make_shared<kit::TabBarItem>(
        "直播", kit::Image::named("tab_monitor_normal")->withRenderingMode(kit::ImageRenderingMode::AlwaysOriginal),
        kit::Image::named("tab_monitor_pressed")->withRenderingMode(kit::ImageRenderingMode::AlwaysOriginal));
    // The opposite insets cancel out in height, so the icon moves up by 6 points without being
    // stretched.
    item->setImageInsets(kit::EdgeInsets{-6, 0, 6, 0});
    setTabBarItem(item);
}

MonitorIndexController::~MonitorIndexController() {
    // The observer exists only if viewDidLoad ran, hence the test.
    if (loginObserver_) kit::NotificationCenter::defaultCenter().removeObserver(loginObserver_);
    rebuild_.cancel();
}

void MonitorIndexController::viewDidLoad() {
    BaseSearchBarViewController::viewDidLoad();
    auto self = std::static_pointer_cast<MonitorIndexController>(sharedController());

    auto add = std::make_shared<kit::Button>(kit::Rect(0, 0, 40, 40));
    add->setImage(kit::Image::named("ico_add"), kit::ControlState::Normal);
    add->addTarget(kit::weakCallback(*this, [](MonitorIndexController& s, kit::Control&) { s.addAction(); }),
                   kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(add));

    auto table = tableView();
    table->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    auto search = strongSearchDisplayController();
    search->setSearchResultsDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    search->setSearchResultsDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    table->scrollRectToVisible(kit::Rect(0, 44, 1, 1), true);
    table->setContentOffset(kit::Point{0, 44});
    table->setSeparatorColor(kit::Color::rgb255(230, 230, 230));

    // The mirror must let go of its SDK pointers before a log-in replaces the tree they point
    // into, so this listens for the start of a log-in and not for its result.
    loginObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
        PlatformLogin::kWillStartNotification,
        kit::weakCallback(*this, [](MonitorIndexController& s, const kit::Notification&) { s.detachTree(); }));

    auto preference = Preference::defaultPreference();
    auto app = AppDelegate::current();
    // Signing in automatically needs both the setting and a remembered user name; if either is
    // missing the log-in form is shown. Only the form is registered with the application delegate.
    if (preference->autoLogin() && !preference->recentOrCurrentUser().empty()) {
        auto splash = std::make_shared<AutoLoginViewController>();
        splash->setUsername(preference->recentOrCurrentUser());
        splash->setDelegate(this);
        presentViewController(splash, false);
    } else {
        auto form = std::make_shared<LoginViewController>();
        form->setDelegate(this);
        if (app) app->setLoginController(form);
        presentViewController(form, false);
    }
    kit::RunLoop::main().after(0.1, kit::weakCallback(*this, &MonitorIndexController::makeSubview));
}

void MonitorIndexController::makeSubview() {
    auto table = tableView();
    table->setFrame(kit::Rect(0, 0, 320, view()->bounds().size.height + 5));
    // The refresh control is made once, and not before this delayed call. Until then slimeView_ is
    // null, which is why the other methods test it first.
    if (!slimeView_) {
        slimeView_ = std::make_shared<kit::RefreshControl>();
        slimeView_->setDropColor(kit::Color::gray());
        slimeView_->setOutlineColor(kit::Color::gray());
        slimeView_->setLineWidth(1);
        slimeView_->setShadowColor(kit::Color::gray());
        slimeView_->setShadowBlur(4);
        slimeView_->setBackgroundColor(kit::Color::white());
        slimeView_->setTopInset(0);
        slimeView_->setHidesDropOnSpringBack(true);
        slimeView_->setDelegate(std::static_pointer_cast<MonitorIndexController>(sharedController()));
    }
    table->addSubview(slimeView_);
}

void MonitorIndexController::addAction() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<AutoAddDeviceViewController>(), true);
}

void MonitorIndexController::detachTree() {
    // A rebuild still waiting belongs to the previous sign-in; if it ran now, it would read the
    // SDK's tree while a new log-in is replacing it.
    rebuild_.cancel();
    // The rows stay on screen from their copies until a new tree replaces them; a failed
    // log-in leaves them there rather than an empty list.
    if (_deviceTree) _deviceTree->detach();
}

void MonitorIndexController::loadData() {
    // Whatever log-in built this tree, a refresh still waiting for its own
    // answer has been overtaken by it and will hear nothing more.
    if (_bRefreshLogin) {
        _bRefreshLogin = false;
        if (slimeView_) slimeView_->endRefreshing();
    }
    VyrTreeNodeData* root = SdkGetRootNode();
    // Without a root the previous mirror and its rows are kept.
    if (!root) return;
    _deviceTree = std::make_shared<TreeNode>();
    _deviceTree->setExpanded(true);
    // filterCameras looks at this flag to keep the root from being listed as a heading above its
    // cameras.
    _deviceTree->setHidden(true);
    // The cameras of the top-level nodes are requested before mirroring, so that
    // AddUINodebyNodeData finds them among the children. Deeper groups that are still empty are
    // filled when they are opened.
    for (VyrTreeNodeData* child : root->m_vecChildren) SdkGetNodeSxt(child);
    AddUINodebyNodeData(_deviceTree, root);
    loadNodes();
    if (isViewLoaded()) tableView()->reloadData();
}

// Copies one level of the SDK tree under the given node and calls itself for each group that has
// children. It appends without clearing, so a second call on the same node would list its children
// twice; the tap handler therefore calls it only when the SDK node had no children before the
// fetch.
void MonitorIndexController::AddUINodebyNodeData(const std::shared_ptr<TreeNode>& node, VyrTreeNodeData* nodeData) {
    if (!node || !nodeData) return;
    if (nodeData->m_pJiedian) {
        node->setTitle(nodeData->m_pJiedian->m_strName);
        node->setKey(nodeData->m_pJiedian->m_strId);
    }
    node->setM_pNodeData(nodeData);
    for (VyrTreeNodeData* child : nodeData->m_vecChildren) {
        if (!child) continue;
        if (child->m_pJiedian) {
            auto group = std::make_shared<TreeNode>();
            group->setTitle(child->m_pJiedian->m_strName);
            group->setM_pNodeData(child);
            group->setKey(child->m_pJiedian->m_strId);
            node->addChild(group, false);
            if (!child->m_vecChildren.empty()) {
                // Groups that arrive with children start open. An empty one is left as created,
                // and a tap on it may fetch its cameras.
                group->setExpanded(true);
                AddUINodebyNodeData(group, child);
            }
        } else if (child->m_pSxt) {
            auto camera = std::make_shared<TreeNode>();
            std::string title = child->m_pSxt->m_strCameraName;
            // The flag reads the other way round from its name: true means the camera is still
            // valid, false that it has expired. isPlayableCamera and the live-view check use it in
            // the same sense.
            if (!child->m_pSxt->m_bExpiredFlag) title += "(已到期)";
            camera->setTitle(title);
            camera->setM_pNodeData(child);
            camera->setKey(child->m_pSxt->m_strNodeId);
            node->addChild(camera, true);
        }
    }
}

// Must run after any change to the tree or to an expanded flag and before the table reloads,
// because row counts, heights and cells are all looked up by index in nodesArray_.
void MonitorIndexController::loadNodes() {
    nodesArray_.clear();
    TreeNode::getNodes(_deviceTree, nodesArray_);
}

bool MonitorIndexController::isNodeOnline(const TreeNode& node) {
    return node.nodeRecord() && node.nodeRecord()->m_nCameraOnlineCount > 0;
}

bool MonitorIndexController::isPlayableCamera(const TreeNode& node) {
    const auto& camera = node.cameraRecord();
    return camera && camera->m_bExpiredFlag && camera->m_nActive == 1;
}

// The same object serves both tables, so the table's address picks the list; whatever is not the
// main table gets the search results.
const std::vector<std::shared_ptr<TreeNode>>& MonitorIndexController::rowsOf(const kit::TableView& table) const {
    return &table == tableView().get() ? nodesArray_ : filteredNodes_;
}

int MonitorIndexController::numberOfRows(kit::TableView& table, int) { return static_cast<int>(rowsOf(table).size()); }

double MonitorIndexController::heightForRow(kit::TableView& table, kit::IndexPath indexPath) {
    const auto& rows = rowsOf(table);
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= rows.size()) return kGroupRowHeight;
    // Uses the same camera test as cellForRow, so the height fits the kind of cell made for that
    // row.
    return cameraOf(rows[static_cast<size_t>(indexPath.row)]) ? MonitorListTableViewCell::kHeight : kGroupRowHeight;
}

std::shared_ptr<kit::TableViewCell> MonitorIndexController::cellForRow(kit::TableView& table, kit::IndexPath indexPath) {
    const auto& rows = rowsOf(table);
    std::shared_ptr<TreeNode> node;
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < rows.size()) node = rows[static_cast<size_t>(indexPath.row)];
    if (const VyrNetTreeSXT* camera = cameraOf(node)) {
        auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(table.dequeueReusableCell(MonitorListTableViewCell::kIdentifier));
        if (!cell) cell = MonitorListTableViewCell::loadFromInterface();
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(kit::Color::rgb255(229, 229, 229));
        cell->setDelegate(this);
        cell->setDeviceNode(node);
        // The three pictures repeat by position: rows 0, 1, 2 and 3 get image_child_01, 02, 03 and
        // 01.
        cell->monitorBackgroundImgView()->setImage(kit::Image::named(kit::format("image_child_0%d", indexPath.row % 3 + 1)));
        // Only activity counts here, not expiry. An expired but active camera keeps the normal
        // button and is refused when tapped; its title already carries the expiry mark, so if it
        // is offline as well it shows both suffixes.
        bool online = camera->m_nActive == 1;
        cell->startMonitoringBtn()->setImage(kit::Image::named(online ? "btn_video_normal" : "btn_video_offline"),
                                             kit::ControlState::Normal);
        cell->monitorNameLabel()->setText(online ? node->title() : node->title() + "（离线）");
        return cell;
    }

    auto cell = std::dynamic_pointer_cast<MonitorGroupTableViewCell>(table.dequeueReusableCell(MonitorGroupTableViewCell::kIdentifier));
    if (!cell) {
        cell = std::make_shared<MonitorGroupTableViewCell>();
        // Set only on creation, since a reused group row keeps its delegate.
        cell->setDelegate(this);
    }
    cell->textLabel()->setBackgroundColor(kit::Color::clear());
    cell->setBackgroundColor(kit::Color::rgb255(250, 250, 250, 0.4));
    cell->setDeviceNode(node);
    // Both branches set the colour as well as the text, because a reused row still has those of
    // its last node. A group counts as online when at least one of its cameras is.
    if (node && isNodeOnline(*node)) {
        cell->textLabel()->setText(node->title());
        cell->textLabel()->setTextColor(kOnlineColour);
    } else {
        cell->textLabel()->setText((node ? node->title() : std::string()) + "（离线）");
        cell->textLabel()->setTextColor(kit::Color::gray());
    }
    bool open = node && node->expanded();
    cell->expandBtn()->setSelected(open);
    // Set without animation, and for closed groups too, so that a reused row does not keep the
    // quarter turn of an earlier node.
    cell->expandBtn()->setTransform(kit::AffineTransform::rotation(open ? kQuarterTurn : 0));
    return cell;
}

void MonitorIndexController::didSelectRow(kit::TableView& table, kit::IndexPath indexPath) {
    // Both kinds of row have no selection style: a tap outside the buttons opens nothing.
    table.deselectRow(indexPath, false);
}

// Turns the arrow at once, then updates the node and rebuilds the rows. After the reload
// cellForRow sets the arrow from the node's expanded flag, so that flag decides and not the
// button's own state.
void MonitorIndexController::monitorGroupTableViewCellDidSelectedExpandOrShrink(MonitorGroupTableViewCell& cell) {
    auto button = cell.expandBtn();
    button->setSelected(!button->isSelected());
    bool open = button->isSelected();
    kit::View::animate(0.3, [button, open] { button->setTransform(kit::AffineTransform::rotation(open ? kQuarterTurn : 0)); });

    auto node = cell.deviceNode();
    VyrTreeNodeData* data = sdkNode(node);
    if (data && data->m_pJiedian) {
        // Cameras are fetched on first opening: a group that reports 3 cameras but has no children
        // yet asks the SDK and mirrors the answer, while one that reports 0 skips the call. A
        // non-zero result is a failure and leaves node and rows unchanged.
        if (data->m_vecChildren.empty() && data->m_pJiedian->m_nCameraCount >= 1) {
            if (SdkGetNodeSxt(data) != 0) return;
            AddUINodebyNodeData(node, data);
        }
        node->setExpanded(!node->expanded());
        // A group that is still empty is forced shut again, so it never counts as open with
        // nothing under it.
        if (data->m_vecChildren.empty()) node->setExpanded(false);
    } else if (node && node->nodeRecord()) {
        // Detached from a tree a log-in freed: only what was mirrored opens and closes.
        node->setExpanded(!node->expanded() && node->hasChildren());
    }
    loadNodes();
    tableView()->reloadData();
}

void MonitorIndexController::showAlert(const std::string& message) {
    auto alert = std::make_shared<kit::AlertView>("", message, std::weak_ptr<kit::AlertViewDelegate>(), "确定");
    alert->show();
}

void MonitorIndexController::monitorListTableViewCellDidSelectedRealTime(MonitorListTableViewCell& cell) {
    auto node = cell.deviceNode();
    const VyrNetTreeSXT* camera = cameraOf(node);
    if (!camera) return;
    // Expiry is tested first, so a camera that is both expired and offline is reported as expired.
    if (!camera->m_bExpiredFlag) {
        showAlert("摄像头已到期");
        return;
    }
    if (camera->m_nActive != 1) {
        showAlert("摄像头不在线");
        return;
    }
    auto live = std::make_shared<MonitoringLandscapeController>();
    live->setHidesBottomBarWhenPushed(true);
    live->placeString = cell.monitorNameLabel()->text();
    // From the row's copy: the row may outlive the SDK's tree it was made from.
    auto parent = node->p_node();
    // The group's id comes from the parent's record; a camera without such a parent falls back on
    // its own m_strNodeId.
    live->setCamera(*camera, parent && parent->nodeRecord() ? parent->nodeRecord()->m_strId : camera->m_strNodeId);
    if (auto nav = navigationController()) nav->pushViewController(live, true);
}

void MonitorIndexController::monitorListTableViewCellDidSelectedHistory(MonitorListTableViewCell& cell) {
    auto history = std::make_shared<HistoryViewController>();
    history->placeString = cell.monitorNameLabel()->text();
    if (auto nav = navigationController()) nav->pushViewController(history, true);
}

void MonitorIndexController::reloadTableViewDataSource() {
    // One refresh at a time: while the flag is set, another pull starts no second log-in.
    if (!_bRefreshLogin) refreshLogin();
}

void MonitorIndexController::refreshLogin() {
    auto preference = Preference::defaultPreference();
    std::string user = preference->recentOrCurrentUser();
    auto password = kit::Keychain::passwordFor(kit::kBundleIdentifier, user);
    if (user.empty() || !password) {
        // Nothing to sign in with: the list stays as it is.
        if (slimeView_) slimeView_->endRefreshing();
        return;
    }
    // Raised before the log-in starts: were it raised afterwards, a result delivered during
    // start() would clear it too early, and it would then stay set and block later refreshes.
    _bRefreshLogin = true;
    // Made once and reused for each refresh. PlatformLogin gets a plain pointer, so ownership
    // stays with this controller.
    if (!_loginManager) {
        _loginManager = std::make_unique<CVyrCallBackManager>(
            this, CVyrCallBackManager::CodeSelector(
                      kit::weakCallback(*this, &MonitorIndexController::refreshLoginResultCallback)));
    }
    PlatformLogin::start(user, *password, _loginManager.get());
}

void MonitorIndexController::refreshLoginResultCallback(int code) {
    _bRefreshLogin = false;
    if (code == 0) {
        // The rebuild waits half a second on the main loop rather than blocking it.
        rebuild_ = kit::RunLoop::main().after(kRefreshRebuildDelay,
                                              kit::weakCallback(*this, &MonitorIndexController::loadData));
    } else {
        // The rows stay as they were; the person hears that the refresh did not sign in.
        UIViewControllerHUD::showHint(*this, kRefreshFailed);
    }
    if (slimeView_) slimeView_->endRefreshing();
}

void MonitorIndexController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    // The search table reports to this delegate as well; only the main table's scrolling may drive
    // the refresh control.
    if (slimeView_ && &scrollView == tableView().get()) slimeView_->scrollViewDidScroll();
}

void MonitorIndexController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool) {
    if (slimeView_ && &scrollView == tableView().get()) slimeView_->scrollViewDidEndDragging();
}

void MonitorIndexController::searchDisplayControllerWillBeginSearch(kit::SearchDisplayController&) {
    // A search opens with the rows now on screen, until the first text arrives.
    filteredNodes_ = nodesArray_;
}

void MonitorIndexController::searchDisplayControllerDidEndSearch(kit::SearchDisplayController&) {
    filteredNodes_.clear();
}

bool MonitorIndexController::shouldReloadTableForSearchString(kit::SearchDisplayController&, const std::string& text) {
    filterCameras(text);
    return true;
}

// Empty text gives back the rows of the main list, whereas any other text searches the whole
// mirror. The match is on the camera's name from its record and not on the row title, so the
// expiry suffix is not searched. Cameras not yet fetched from the SDK cannot be found.
void MonitorIndexController::filterCameras(const std::string& text) {
    if (text.empty()) {
        filteredNodes_ = nodesArray_;
        return;
    }
    filteredNodes_.clear();
    const std::string wanted = folded(text);
    // Every mirrored camera, open node or not: each node with its cameras whose name holds the text.
    std::function<void(const std::shared_ptr<TreeNode>&)> visit = [&](const std::shared_ptr<TreeNode>& node) {
        if (!node || !node->children()) return;
        bool listed = false;
        // Cameras come first and subgroups in a second pass, so that matches stand directly under
        // their own group. If group A holds "Lobby 1", "Yard" and a group B with "lobby 2", the
        // text "LOB" gives A, Lobby 1, B, lobby 2. A group without a matching camera of its own is
        // left out even when a subgroup has one.
        for (const auto& child : *node->children()) {
            const VyrNetTreeSXT* camera = cameraOf(child);
            if (!camera || folded(camera->m_strCameraName).find(wanted) == std::string::npos) continue;
            if (!listed && !node->hidden()) filteredNodes_.push_back(node);
            listed = true;
            filteredNodes_.push_back(child);
        }
        for (const auto& child : *node->children())
            if (child->nodeRecord()) visit(child);
    };
    visit(_deviceTree);
}

// Walks the current rows in a circle from the given camera and returns the first playable one with
// the same m_strNodeId, or null if there is none. The node is found by identity, so one from an
// earlier mirror, or one that has no row now, also gives null.
std::shared_ptr<TreeNode> MonitorIndexController::neighbour(const std::shared_ptr<TreeNode>& node, int step) const {
    const VyrNetTreeSXT* camera = cameraOf(node);
    if (!camera || nodesArray_.empty()) return nullptr;
    auto it = std::find(nodesArray_.begin(), nodesArray_.end(), node);
    if (it == nodesArray_.end()) return nullptr;
    long n = static_cast<long>(nodesArray_.size());
    long at = it - nodesArray_.begin();
    for (long i = 1; i < n; ++i) {
        // Adding n before the second remainder keeps the index from going negative: with 5 rows,
        // at 0 and step -1, the first look is (-1 + 5) % 5 = 4. As i stops below n, each other row
        // is tried once and the start is not returned.
        const auto& other = nodesArray_[static_cast<size_t>(((at + step * i) % n + n) % n)];
        if (isPlayableCamera(*other) && other->cameraRecord()->m_strNodeId == camera->m_strNodeId)
            return other;
    }
    return nullptr;
}

std::shared_ptr<TreeNode> MonitorIndexController::GetNextNode(const std::shared_ptr<TreeNode>& node) const {
    return neighbour(node, 1);
}

std::shared_ptr<TreeNode> MonitorIndexController::GetPrevNode(const std::shared_ptr<TreeNode>& node) const {
    return neighbour(node, -1);
}

// Searches only the current rows, so a camera that has no row at present gives null.
std::shared_ptr<TreeNode> MonitorIndexController::GetNodeByCameraID(const std::string& cameraId) const {
    for (const auto& row : nodesArray_) {
        const VyrNetTreeSXT* o = cameraOf(row);
        if (o && o->m_strCameraId == cameraId) return row;
    }
    return nullptr;
}
