/*
 * Lists a fixed set of zone names as camera rows and acts as the delegate of each row's buttons.
 * No device node is set on the cells, so the history button hands on the name shown in the row,
 * while the live button only brings up a hint.
 */
#include "monitor/screens/MonitorListTableViewController.h"

#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/HistoryViewController.h"
#include "monitor/screens/MapViewController.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

// Set at construction because it has to be in place before the controller is pushed.
MonitorListTableViewController::MonitorListTableViewController() { setHidesBottomBarWhenPushed(true); }

void MonitorListTableViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    datasArray = {"六楼萌宠专区(南区)", "六楼萌宠专区(北区)"};
    auto table = tableView();
    table->setTableFooterView(std::make_shared<kit::View>());
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(
        kit::Image::named("ico_location"), kit::BarButtonItemStyle::Plain,
        kit::weakCallback(*this, [](MonitorListTableViewController& s, kit::BarButtonItem&) { s.toMap(); })));
    auto bg = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    bg->setFrame(table->bounds());
    table->setBackgroundView(bg);
    table->setBackgroundColor(kit::Color::clear());
}

void MonitorListTableViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    navigationItem().setTitle(title());
}

void MonitorListTableViewController::viewWillDisappear(bool animated) {
    kit::TableViewController::viewWillDisappear(animated);
    // Clears only the navigation item's text; viewWillAppear puts it back from title(), so a title
    // given to the item alone is lost.
    navigationItem().setTitle("");
}

std::shared_ptr<kit::TableViewCell> MonitorListTableViewController::cellForRow(kit::TableView& table,
                                                                              kit::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(
        table.dequeueReusableCell(MonitorListTableViewCell::kIdentifier));
    // The cast also yields null when nothing can be reused. Recycled cells keep their old
    // contents, so whatever differs by row must be set below each time.
    if (!cell) cell = MonitorListTableViewCell::loadFromInterface();
    cell->monitorNameLabel()->setBackgroundColor(kit::Color::clear());
    cell->setBackgroundColor(kit::Color::rgb255(250, 250, 250, 0.4));
    cell->setDelegate(this);
    cell->monitorNameLabel()->setText(datasArray[size_t(indexPath.row)]);
    // Three pictures take turns: row 0 shows image_child_01, row 2 image_child_03, and row 3
    // starts again at image_child_01.
    cell->monitorBackgroundImgView()->setImage(
        kit::Image::named("image_child_0" + std::to_string(indexPath.row % 3 + 1)));
    cell->startMonitoringBtn()->setImage(kit::Image::named("btn_video_normal"), kit::ControlState::Normal);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    return cell;
}

void MonitorListTableViewController::monitorListTableViewCellDidSelectedHistory(MonitorListTableViewCell& cell) {
    auto history = std::make_shared<HistoryViewController>();
    // The label is the source of the place name, so a change to the text set in cellForRow also
    // reaches the history screen.
    history->placeString = cell.monitorNameLabel()->text();
    if (auto nav = navigationController()) nav->pushViewController(history, true);
}

void MonitorListTableViewController::monitorListTableViewCellDidSelectedRealTime(MonitorListTableViewCell&) {
    UIViewControllerHUD::showHint(*this, kNoCameraHint);
}

void MonitorListTableViewController::toMap() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<MapViewController>(), true);
}
