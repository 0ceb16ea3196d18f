#pragma once
// A text view that shows a grey placeholder while it is empty and not being
// edited. The placeholder is put into the view as its text in the placeholder
// colour; text() answers "" while it shows, so the placeholder is never taken
// for what the user typed (a user who types the placeholder's words has typed
// real text). Main thread only.

#include <string>

#include "platform/kit/ui/TextView.h"

class EMTextView : public kit::TextView {
public:
    explicit EMTextView(const kit::Rect& frame = kit::Rect());
    ~EMTextView() override;

    // "" while the placeholder shows.
    std::string text() const;
    // An empty text is ignored; any other is shown in the content colour.
    void setText(const std::string& text);
    // Also the colour of the content from now on.
    void setTextColor(kit::Color color);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    kit::Color placeholderColor() const { return placeholderColor_; }
    // Shown from the next end of editing.
    void setPlaceholderColor(kit::Color color) { placeholderColor_ = color; }
    bool isShowingPlaceholder() const { return showingPlaceholder_; }
    bool isEditing() const { return editing_; }

    void startEditing();
    void finishEditing();

private:
    std::string placeholder_;
    kit::Color placeholderColor_ = kit::Color::lightGray();
    kit::Color contentColor_ = kit::Color::black();
    bool editing_ = false;
    bool showingPlaceholder_ = false;
};
