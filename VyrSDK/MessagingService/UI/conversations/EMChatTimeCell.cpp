/*
 * Styles the cell's built-in text label and turns off the background and selection highlight, all
 * once in the constructor, so a reused row needs only new text.
 */
#include "VyrSDK/MessagingService/UI/conversations/EMChatTimeCell.h"

EMChatTimeCell::EMChatTimeCell(const std::string& reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier) {
    setBackgroundColor(kit::Color::clear());
    textLabel()->setBackgroundColor(kit::Color::clear());
    textLabel()->setTextAlignment(kit::TextAlignment::Center);
    textLabel()->setFont(kit::Font::system(14));
    textLabel()->setTextColor(kit::Color::gray());
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
}
