#pragma once
// A table cell that edits a date: selecting it makes it the first responder,
// which shows a date picker in place of the keyboard with a toolbar above it.
// The toolbar's "完成" (or any other end of editing: another responder, the
// cell leaving its window) ends editing and reports the picker's date to the
// delegate. The cell shows no text of its own beyond its text label, which its
// owner fills.

#include <memory>

#include "platform/kit/runtime/Date.h"
#include "platform/kit/ui/DatePicker.h"
#include "platform/kit/ui/TableViewCell.h"
#include "platform/kit/ui/Toolbar.h"

namespace kit {

class DateInputTableViewCell;

class DateInputTableViewCellDelegate {
public:
    virtual ~DateInputTableViewCellDelegate() = default;
    virtual void tableViewCellDidEndEditingWithDate(DateInputTableViewCell& cell, Date date) = 0;
};

class DateInputTableViewCell : public TableViewCell {
public:
    explicit DateInputTableViewCell(std::string reuseIdentifier);

    std::shared_ptr<DatePicker> datePicker() const { return picker_; }
    std::shared_ptr<Toolbar> toolbar() const { return toolbar_; }
    // Held weakly.
    void setDelegate(std::weak_ptr<DateInputTableViewCellDelegate> d) { delegate_ = std::move(d); }

    // Ends editing (the toolbar's done item).
    void done();

    void setSelected(bool selected, bool animated = false) override;
    bool canBecomeFirstResponder() const override { return true; }
    std::shared_ptr<View> inputView() override { return picker_; }
    std::shared_ptr<View> inputAccessoryView() override;
    void didResignFirstResponder() override;

private:
    std::shared_ptr<DatePicker> picker_;
    std::shared_ptr<Toolbar> toolbar_;
    std::weak_ptr<DateInputTableViewCellDelegate> delegate_;
};

}  // namespace kit
