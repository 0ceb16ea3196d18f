#pragma once
// The input bar's text field: a text view of system font 16 with a placeholder
// ("输入新消息") drawn while it is empty, and rough line estimates for a text.

#include <string>

#include "platform/kit/ui/TextView.h"

class XHMessageTextView : public kit::TextView {
public:
    explicit XHMessageTextView(const kit::Rect& frame = kit::Rect());

    const std::string& placeHolder() const { return placeholder(); }
    // A text longer than a line is cut to (maxCharactersPerLine - 8) characters,
    // trimmed and given "..."; the same text again changes nothing.
    void setPlaceHolder(const std::string& text);
    kit::Color placeHolderTextColor() const { return placeholderColor(); }
    void setPlaceHolderTextColor(kit::Color c);

    // 33 on a phone, 109 otherwise.
    static size_t maxCharactersPerLine();
    // Characters / maxCharactersPerLine + 1.
    static size_t numberOfLinesForMessage(const std::string& text);
    size_t numberOfLinesOfText() const { return numberOfLinesForMessage(text()); }

    // 36 for one line, a line's height more for each further line.
    kit::Size sizeThatFits(kit::Size size) const override;
    void draw(kit::Painter& painter, const kit::Rect& rect) override;
};
