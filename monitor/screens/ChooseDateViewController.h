#pragma once
// Choosing the start and end of a stretch of recorded video: two rows, each
// editing its date on a date picker, and a confirm button that hands both
// dates to the delegate. An end before the start is accepted as it is.

#include <memory>
#include <optional>
#include <string>

#include "app/base/BaseViewController.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/DateInputTableViewCell.h"
#include "platform/kit/ui/TableView.h"

class ChooseDateViewControllerDelegate {
public:
    virtual ~ChooseDateViewControllerDelegate() = default;
    virtual void chooseDateViewControllerDidSelectedStartDate(kit::Date startDate, kit::Date endDate) = 0;
};

class ChooseDateViewController : public BaseViewController,
                                 public kit::TableViewDataSource,
                                 public kit::TableViewDelegate,
                                 public kit::DateInputTableViewCellDelegate {
public:
    static constexpr const char* kCellIdentifier = "dateinputtableviewcell";

    // Held: the screen that opened this one.
    std::shared_ptr<ChooseDateViewControllerDelegate> delegate;
    std::shared_ptr<kit::TableView> mtableview;
    std::shared_ptr<kit::Button> confirmButton;
    std::optional<kit::Date> startDate;
    std::optional<kit::Date> endDate;

    void loadView() override;
    void viewDidLoad() override;

    void confirmAction(kit::Control& sender);
    void tableViewCellDidEndEditingWithDate(kit::DateInputTableViewCell& cell, kit::Date date) override;

    // "yyyy - MM - dd   HH:mm:ss" in the default time zone.
    static std::string rowText(kit::Date date);

    int numberOfSections(kit::TableView&) override { return 2; }
    int numberOfRows(kit::TableView&, int) override { return 1; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 40; }
    double heightForHeader(kit::TableView&, int) override { return 15; }
    double heightForFooter(kit::TableView&, int) override { return 0.1; }
};
