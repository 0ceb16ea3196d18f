#pragma once
// A list cell with four texts: a title, a time, a state and an address. It
// adds no behaviour of its own; where the labels sit is this file's choice
// (title and state on the first line, time, then address below).

#include <memory>
#include <string>

#include "platform/kit/ui/TableViewCell.h"

class OrderTableViewCell : public kit::TableViewCell {
public:
    static constexpr double kHeight = 76;

    explicit OrderTableViewCell(std::string reuseIdentifier = "");

    std::shared_ptr<kit::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<kit::Label> timeLabel() const { return timeLabel_; }
    std::shared_ptr<kit::Label> stateLabel() const { return stateLabel_; }
    std::shared_ptr<kit::Label> addressLabel() const { return addressLabel_; }

private:
    std::shared_ptr<kit::Label> titleLabel_;
    std::shared_ptr<kit::Label> timeLabel_;
    std::shared_ptr<kit::Label> stateLabel_;
    std::shared_ptr<kit::Label> addressLabel_;
};
