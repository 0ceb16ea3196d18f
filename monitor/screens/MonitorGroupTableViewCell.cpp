/*
 * Lays out a group row as two overlapping buttons and hands a tap on to the delegate, passing the
 * row itself; turning the arrow and opening the node are left to the delegate.
 */
#include "monitor/screens/MonitorGroupTableViewCell.h"

#include "platform/kit/graphics/Font.h"
#include "platform/kit/ui/Label.h"

MonitorGroupTableViewCell::MonitorGroupTableViewCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    setAccessoryType(kit::TableViewCellAccessoryType::None);
    textLabel()->setTextColor(kit::Color::rgb255(255, 59, 0));
    textLabel()->setFont(kit::Font::system(15));
    expandBtn_ = std::make_shared<kit::Button>(kit::Rect(277, 0, 40, 40));
    expandBtn_->setImage(kit::Image::named("ico_open"), kit::ControlState::Normal);
    contentView()->addSubview(expandBtn_);
    // Added last and covering the arrow's area (x 277 to 317), so a tap on the arrow lands on this
    // button too.
    cellBtn_ = std::make_shared<kit::Button>(kit::Rect(0, 0, 320, 40));
    cellBtn_->addTarget([this](kit::Control&) { expandAction(); }, kit::ControlEvent::TouchUpInside);
    contentView()->addSubview(cellBtn_);
}

void MonitorGroupTableViewCell::expandAction() {
    if (delegate_) delegate_->monitorGroupTableViewCellDidSelectedExpandOrShrink(*this);
}

void MonitorGroupTableViewCell::prepareForReuse() {
    kit::TableViewCell::prepareForReuse();
    // Only the node is dropped; the delegate survives reuse.
    deviceNode_.reset();
}
