/*
 * Swaps a text view's contents between typed text and a placeholder, driven by the begin and end
 * editing notifications. showingPlaceholder_ records which of the two the base view holds, so it
 * has to change together with the base text and colour. contentColor_ remembers the typed text's
 * colour while the placeholder's is in use.
 */
#include "VyrSDK/MessagingService/UI/groups/EMTextView.h"

#include "platform/kit/runtime/NotificationCenter.h"

EMTextView::EMTextView(const kit::Rect& frame) : kit::TextView(frame) {
    auto& centre = kit::NotificationCenter::defaultCenter();
    centre.addObserverFor(this, kit::kTextViewTextDidBeginEditingNotification,
                          [this](const kit::Notification&) { startEditing(); }, static_cast<kit::TextView*>(this));
    centre.addObserverFor(this, kit::kTextViewTextDidEndEditingNotification,
                          [this](const kit::Notification&) { finishEditing(); }, static_cast<kit::TextView*>(this));
}

// The observers capture this, so they must be gone before the view is.
EMTextView::~EMTextView() { kit::NotificationCenter::defaultCenter().removeObserversOf(this); }

std::string EMTextView::text() const { return showingPlaceholder_ ? std::string() : kit::TextView::text(); }

void EMTextView::setText(const std::string& text) {
    if (text.empty()) return;
    showingPlaceholder_ = false;
    kit::TextView::setTextColor(contentColor_);
    kit::TextView::setText(text);
}

void EMTextView::setTextColor(kit::Color color) {
    contentColor_ = color;
    kit::TextView::setTextColor(color);
}

void EMTextView::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    finishEditing();
}

void EMTextView::startEditing() {
    editing_ = true;
    if (!showingPlaceholder_) return;
    showingPlaceholder_ = false;
    kit::TextView::setTextColor(contentColor_);
    kit::TextView::setText("");
}

void EMTextView::finishEditing() {
    editing_ = false;
    // The flag is tested too because the base text is then the old placeholder, not empty, and a
    // new placeholder has to replace it.
    if (kit::TextView::text().empty() || showingPlaceholder_) {
        showingPlaceholder_ = true;
        kit::TextView::setTextColor(placeholderColor_);
        kit::TextView::setText(placeholder_);
    } else {
        kit::TextView::setTextColor(contentColor_);
    }
}
