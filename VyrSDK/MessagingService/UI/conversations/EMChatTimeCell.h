#pragma once
// The chat screen's time row: the time text centred in gray.

#include <string>

#include "platform/kit/ui/TableViewCell.h"

class EMChatTimeCell : public kit::TableViewCell {
public:
    static constexpr const char* kIdentifier = "MessageCellTime";
    static constexpr double kHeight = 40;

    explicit EMChatTimeCell(const std::string& reuseIdentifier = kIdentifier);
};
