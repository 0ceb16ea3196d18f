/*
 * Builds and resets the cells for lists of account rows and makes the page that belongs to a
 * section. It keeps no state: the table, the cell and the button's action come from the caller. A
 * list first takes a cell from dequeueSetCell, then fills it or passes it to makeLogOutCell.
 */
#include "app/profile/AccountRows.h"

#include "app/profile/AboutViewController.h"
#include "app/profile/ChangepasswordViewController.h"
#include "app/profile/FeedbackViewController.h"
#include "app/profile/OrangeButton.h"

std::shared_ptr<kit::TableViewCell> AccountRows::dequeueSetCell(kit::TableView& table,
                                                               std::initializer_list<int> addedTags) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kCellIdentifier);
    // Repeats until no view with the tag is left, so several with the same tag all go. The label's
    // text is not cleared here, so the caller has to set it.
    for (int tag : addedTags)
        while (auto old = cell->contentView()->viewWithTag(tag)) old->removeFromSuperview();
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Default);
    cell->textLabel()->setBackgroundColor(kit::Color::clear());
    cell->setBackgroundColor(kit::Color::white(250.0 / 255, 0.4));
    return cell;
}

std::shared_ptr<kit::Switch> AccountRows::messageSwitch() {
    auto s = std::make_shared<kit::Switch>();
    s->setOnTintColor(kit::Color::rgb255(220, 62, 9, 0.8));
    return s;
}

// Makes a new page on each call; callers must expect null for a section without one.
std::shared_ptr<kit::ViewController> AccountRows::pageForSection(int section) {
    switch (section) {
    case 1: return std::make_shared<ChangepasswordViewController>();
    case 2: return std::make_shared<FeedbackViewController>();
    case 3: return std::make_shared<AboutViewController>();
    default: return nullptr;
    }
}

// Adds a new button on each call, so `tag` has to be among the `addedTags` of the next
// dequeueSetCell, or buttons pile up in a reused cell.
void AccountRows::makeLogOutCell(kit::TableViewCell& cell, double width, int tag, kit::Control::Action action) {
    auto button = OrangeButton::make(kit::Rect(0, 2, width, 40), "注  销");
    button->setTag(tag);
    button->addTarget(std::move(action), kit::ControlEvent::TouchUpInside);
    cell.contentView()->addSubview(button);
    cell.textLabel()->setText("");
    cell.setBackgroundColor(kit::Color::clear());
    cell.setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    cell.setAccessoryType(kit::TableViewCellAccessoryType::None);
}
