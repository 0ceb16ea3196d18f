#pragma once
// The third tab, "消息": the message centre. Its list has no source of data
// and always shows the empty-list placeholder. The edit button slides up a bar
// over the tab bar with "mark all read" (does nothing) and "delete all" (asks,
// and changes nothing either way). A row would open the detail screen with
// one fixed sample notice; with no rows, nothing opens it.

#include <memory>
#include <string>

#include "app/base/BaseViewController.h"
#include "app/base/NoContentIndicatorView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"

class MessageCenterTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* kIdentifier = "messagecentertableviewcell";

    // Loads the interface file "MessageCenterTableViewCell".
    static std::shared_ptr<MessageCenterTableViewCell> loadFromInterface();
    MessageCenterTableViewCell();

    std::shared_ptr<kit::Label> contentLabel() const { return contentLabel_; }

private:
    friend void BuildMessageCenterTableViewCellInterface(MessageCenterTableViewCell& owner);
    std::shared_ptr<kit::Label> contentLabel_;
};

// Builds the cell's views into `owner` and connects its outlet.
void BuildMessageCenterTableViewCellInterface(MessageCenterTableViewCell& owner);

class MessageIndexController : public BaseViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate {
public:
    static constexpr double kSubViewDelay = 0.01;
    static constexpr double kEditBarHeight = 50;
    static constexpr double kEditBarDuration = 0.25;

    MessageIndexController();

    void viewDidLoad() override;
    void setSubView();
    void editCell(kit::Button& sender);
    void ignoreAllMessage();
    void deleteAllMessage();

    std::shared_ptr<kit::TableView> theTableView() const { return theTableView_; }
    // The edit bar while it is shown.
    std::shared_ptr<kit::View> editView() const { return editView_; }
    std::shared_ptr<NoContentIndicatorView> noContentIndicatorView() const { return noContentIndicatorView_; }
    std::shared_ptr<kit::Button> editButton() const { return editButton_; }

    int numberOfSections(kit::TableView&) override { return 0; }
    int numberOfRows(kit::TableView&, int) override { return 1; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 135; }
    double heightForHeader(kit::TableView&, int) override { return 0.1; }
    double heightForFooter(kit::TableView&, int) override { return 12; }
    void didSelectRow(kit::TableView& table, kit::IndexPath indexPath) override;

private:
    std::shared_ptr<kit::Button> barButton(const std::string& title, double x, const std::string& image,
                                           void (MessageIndexController::*action)());

    std::shared_ptr<kit::TableView> theTableView_;
    std::shared_ptr<kit::View> editView_;
    std::shared_ptr<NoContentIndicatorView> noContentIndicatorView_;
    std::shared_ptr<kit::Button> editButton_;
};

// The detail of one notice: a fixed sample, shown with the service's number.
class MessageDetailViewController : public BaseViewController,
                                   public kit::TableViewDataSource,
                                   public kit::TableViewDelegate {
public:
    static constexpr double kSubViewDelay = 0.1;
    static constexpr const char* kServicePhone = "400-820-7788";

    void viewDidLoad() override;
    void setSubView();
    std::shared_ptr<kit::TableView> mtableview() const { return mtableview_; }

    int numberOfRows(kit::TableView&, int) override { return 1; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 150; }

private:
    std::shared_ptr<kit::TableView> mtableview_;
};
