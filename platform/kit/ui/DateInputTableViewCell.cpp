/*
 * Selecting the cell starts editing, and losing first responder status is the single point that
 * reports to the delegate. The done item therefore only resigns, and other ways of ending take the
 * same path without a second report.
 */
#include "platform/kit/ui/DateInputTableViewCell.h"

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"

namespace kit {

DateInputTableViewCell::DateInputTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setSelectionStyle(TableViewCellSelectionStyle::None);
    picker_ = std::make_shared<DatePicker>();
    picker_->setDate(Date::now());
    toolbar_ = std::make_shared<Toolbar>();
}

std::shared_ptr<View> DateInputTableViewCell::inputAccessoryView() {
    // Built at each activation, when the cell is held and its done action can reach it weakly.
    auto space = std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
    // The cell owns the toolbar this item is put in, so a strong capture here could keep the cell
    // alive through its own member.
    auto doneItem = std::make_shared<BarButtonItem>(
        "完成", BarButtonItemStyle::Done,
        weakCallback(*this, [](DateInputTableViewCell& cell, BarButtonItem&) { cell.done(); }));
    toolbar_->setItems({space, doneItem});
    return toolbar_;
}

void DateInputTableViewCell::done() { resignFirstResponder(); }

void DateInputTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    // Deselecting does not end editing by itself.
    if (selected) becomeFirstResponder();
}

void DateInputTableViewCell::didResignFirstResponder() {
    TableViewCell::didResignFirstResponder();
    // The date is reported even when the wheels were not turned.
    if (auto d = delegate_.lock()) d->tableViewCellDidEndEditingWithDate(*this, picker_->date());
}

}  // namespace kit
