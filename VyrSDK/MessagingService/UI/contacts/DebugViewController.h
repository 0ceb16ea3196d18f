#pragma once
// "诊断": the version of the messaging client library, and a button that
// uploads the library's run-time log to the messaging service. The upload's
// answer holds the screen weakly.

#include <memory>

#include "platform/kit/ui/TableViewController.h"

class DebugViewController : public kit::TableViewController {
public:
    static constexpr double kFooterHeight = 80;

    explicit DebugViewController(kit::TableViewStyle style = kit::TableViewStyle::Plain);

    void viewDidLoad() override;
    void back();
    void uploadLogAction();

    int numberOfRows(kit::TableView&, int) override { return 1; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
};
