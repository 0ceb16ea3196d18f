/*
 * Forwards taps on a camera row's two buttons to the delegate, passing the cell itself so that the
 * receiver can read the row from it.
 */
#include "monitor/screens/MonitorListTableViewCell.h"

MonitorListTableViewCell::MonitorListTableViewCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, kIdentifier) {}

std::shared_ptr<MonitorListTableViewCell> MonitorListTableViewCell::loadFromInterface() {
    auto cell = std::make_shared<MonitorListTableViewCell>();
    BuildMonitorListTableViewCellInterface(*cell);
    return cell;
}

void MonitorListTableViewCell::RealTimeAction(kit::Button&) {
    if (delegate_) delegate_->monitorListTableViewCellDidSelectedRealTime(*this);
}

void MonitorListTableViewCell::historyAction(kit::Button&) {
    if (delegate_) delegate_->monitorListTableViewCellDidSelectedHistory(*this);
}

void MonitorListTableViewCell::prepareForReuse() {
    kit::TableViewCell::prepareForReuse();
    // Drops the former row's node before the cell serves another; the delegate stays set.
    deviceNode_.reset();
}
