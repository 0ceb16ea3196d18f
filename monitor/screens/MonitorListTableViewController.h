#pragma once
// The camera list of a group: its zones, each a camera row with a live and a
// history button, and a bar button that opens the map.
//
// The zones are sample content without a camera record, and a live view needs
// one to play: the live button says so instead of opening a screen that could
// never play.

#include <memory>
#include <string>
#include <vector>

#include "monitor/screens/MonitorListTableViewCell.h"
#include "platform/kit/ui/TableViewController.h"

class MonitorListTableViewController : public kit::TableViewController, public MonitorListTableViewCellDelegate {
public:
    static constexpr const char* kNoCameraHint = "该区域暂无可播放的摄像头";

    MonitorListTableViewController();

    std::vector<std::string> datasArray;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void toMap();

    int numberOfRows(kit::TableView&, int) override { return int(datasArray.size()); }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return MonitorListTableViewCell::kHeight; }

    void monitorListTableViewCellDidSelectedRealTime(MonitorListTableViewCell& cell) override;
    void monitorListTableViewCellDidSelectedHistory(MonitorListTableViewCell& cell) override;
};
