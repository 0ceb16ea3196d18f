/*
 * Lets the user set a start and an end date in two table sections and passes both back to the
 * screen that asked. An edit in a cell ends in tableViewCellDidEndEditingWithDate, which stores
 * the date under the cell's section; cellForRow reads the same two optionals when it fills a cell.
 * confirmAction goes on only when both are set, then calls the delegate and pops the screen.
 */
#include "monitor/screens/ChooseDateViewController.h"

#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/text/DateFormatter.h"
#include "platform/kit/ui/NavigationController.h"

std::string ChooseDateViewController::rowText(kit::Date date) {
    return kit::DateFormatter("yyyy - MM - dd   HH:mm:ss").stringFromDate(date);
}

void ChooseDateViewController::loadView() {
    auto root = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 504));
    root->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    mtableview = std::make_shared<kit::TableView>(kit::Rect(0, 0, 320, 130), kit::TableViewStyle::Grouped);
    mtableview->setScrollEnabled(false);
    root->addSubview(mtableview);
    confirmButton = std::make_shared<kit::Button>(kit::Rect(15, 150, 290, 40));
    confirmButton->setBackgroundImage(kit::Image::named("btn_orange_normal"), kit::ControlState::Normal);
    confirmButton->setBackgroundImage(kit::Image::named("btn_orange_pressed"), kit::ControlState::Highlighted);
    confirmButton->setTitle("确定", kit::ControlState::Normal);
    confirmButton->setTitleColor(kit::Color::white(), kit::ControlState::Normal);
    confirmButton->setTitleColor(kit::Color::lightGray(), kit::ControlState::Highlighted);
    confirmButton->addTarget(kit::weakCallback(*this, &ChooseDateViewController::confirmAction),
                             kit::ControlEvent::TouchUpInside);
    root->addSubview(confirmButton);
    setView(root);
}

void ChooseDateViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("设置时间");
    mtableview->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    // The table interfaces are separate bases of this class, so reaching them from the controller
    // pointer takes a dynamic cast.
    mtableview->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(sharedController()));
    mtableview->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(sharedController()));
}

std::shared_ptr<kit::TableViewCell> ChooseDateViewController::cellForRow(kit::TableView& table,
                                                                        kit::IndexPath indexPath) {
    // The cast gives null both when there is no cell to reuse and when the cell has another type;
    // either way a new one is built.
    auto cell = std::dynamic_pointer_cast<kit::DateInputTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<kit::DateInputTableViewCell>(kCellIdentifier);
        cell->datePicker()->setDatePickerMode(kit::DatePickerMode::DateAndTime);
        cell->datePicker()->setBackgroundColor(kit::Color::white());
        cell->toolbar()->setBarStyle(kit::BarStyle::Default);
        cell->toolbar()->setBackgroundColor(kit::Color::white());
        cell->setDelegate(std::dynamic_pointer_cast<kit::DateInputTableViewCellDelegate>(sharedController()));
        cell->textLabel()->setFont(kit::Font::system(14));
    }
    // Section 0 is the start and section 1 the end; each has one row, so the section alone picks
    // the date.
    const std::optional<kit::Date>& date = indexPath.section == 0 ? startDate : endDate;
    if (date) {
        cell->textLabel()->setText(rowText(*date));
        cell->textLabel()->setTextColor(kit::Color::black());
        cell->datePicker()->setDate(*date);
    } else {
        // No date yet: a grey prompt stands in its place. Both branches set text and colour,
        // because a reused cell may still carry those of the other state.
        cell->textLabel()->setText(indexPath.section == 0 ? "开始时间" : "结束时间");
        cell->textLabel()->setTextColor(kit::Color::lightGray());
    }
    return cell;
}

void ChooseDateViewController::tableViewCellDidEndEditingWithDate(kit::DateInputTableViewCell& cell, kit::Date date) {
    auto indexPath = mtableview ? mtableview->indexPathForCell(cell) : std::nullopt;
    // A cell the table cannot place has no section to store under, so its date is dropped.
    if (!indexPath) return;
    if (indexPath->section == 0) startDate = date;
    else endDate = date;
    // The cell is updated directly, which shows the new date without reloading the table.
    cell.textLabel()->setText(rowText(date));
    cell.textLabel()->setTextColor(kit::Color::black());
    mtableview->deselectRow(*indexPath, false);
}

void ChooseDateViewController::confirmAction(kit::Control&) {
    // The start is checked first, so with both dates missing only the hint for the start appears.
    if (!startDate) {
        UIViewControllerHUD::showHint(*this, "请选择开始时间");
        return;
    }
    if (!endDate) {
        UIViewControllerHUD::showHint(*this, "请选择结束时间");
        return;
    }
    // The delegate gets the dates before the screen is popped. Without a delegate the screen still
    // closes.
    if (delegate) delegate->chooseDateViewControllerDidSelectedStartDate(*startDate, *endDate);
    if (auto nav = navigationController()) nav->popViewController(true);
}
