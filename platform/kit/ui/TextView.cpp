/*
 * Edits and draws wrapped text inside a scroll view, with the content kept as tall as the text
 * needs. Typing, deleting and pasting meet in replace, which asks the delegate, then updates the
 * text, the caret and the content size before telling anyone. Measuring and drawing share one
 * style and one width, so the scrollable height matches what is drawn. A long press takes the
 * focus and offers a paste menu, whose action may run much later.
 */
#include "platform/kit/ui/TextView.h"

#include <algorithm>

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/MenuController.h"
#include "platform/kit/ui/Window.h"

namespace kit {

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
    // The recognizer is this view's own: it never outlives it.
    addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) { offerPaste(g); }));
}

void TextView::offerPaste(GestureRecognizer& press) {
    // Acting on Began alone gives one menu for each press, while the finger is still down.
    if (press.state() != GestureState::Began || !editable_) return;
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    auto& pasteboard = Pasteboard::general();
    if (!pasteboard.hasString()) return;
    // The menu is shared and may outlive this view, so its action holds a weak reference and does
    // nothing once the view is gone or has lost the focus. It reads the pasteboard again when
    // tapped, so it pastes what is there by then.
    std::weak_ptr<View> weak = sharedView();
    auto& menu = MenuController::shared();
    menu.setMenuItems({{"粘贴", [weak] {
                            auto self = std::static_pointer_cast<TextView>(weak.lock());
                            if (self && self->isFirstResponder()) self->insertText(Pasteboard::general().string());
                        }}});
    // Over the whole view: the keyboard coming up may just have moved it.
    menu.setTargetRect(bounds(), *this);
    menu.setMenuVisible(true, true);
}

TextStyle TextView::style() const {
    TextStyle s;
    s.font = font_;
    s.color = textColor_;
    s.alignment = alignment_;
    s.lineBreak = LineBreakMode::WordWrap;
    s.numberOfLines = 0;
    return s;
}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    // The caret moves to the end, as the old selection might point past the new text.
    selection_ = {characterCount(text_), 0};
    updateContentSize();
    setNeedsDisplay();
    textChanged();
}

void TextView::textChanged() {
    if (Window* w = window()) w->inputTextChanged(*this);
}

// Clamps to the text, location first, so that the subtraction for the length cannot go below zero.
// With 5 characters, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
void TextView::setSelectedRange(TextRange r) {
    const size_t n = characterCount(text_);
    r.location = std::min(r.location, n);
    r.length = std::min(r.length, n - r.location);
    selection_ = r;
}

Size TextView::sizeThatFits(Size size) const {
    const double width = size.width - kTextInset.left - kTextInset.right;
    // An empty text still takes one line.
    const std::string measured = text_.empty() ? std::string("X") : text_;
    // The width is at least 1, even when the insets take up all of a narrow view.
    const Size t = TextLayout(measured, style(), Size{std::max(1.0, width), 0}).size();
    return {size.width, t.height + kTextInset.top + kTextInset.bottom};
}

void TextView::updateContentSize() {
    const Rect b = bounds();
    // The content is as wide as the bounds, so only its height follows the text.
    setContentSize(Size{b.width(), sizeThatFits(b.size).height});
}

// A new width wraps the lines differently and so changes the height.
void TextView::boundsSizeChanged(Size) { updateContentSize(); }

bool TextView::replace(TextRange range, const std::string& replacement) {
    auto keep = sharedView();
    if (auto d = delegate_.lock()) {
        if (!d->textViewShouldChangeText(*this, range, replacement)) return false;
    }
    text_ = replacingCharacters(text_, range, replacement);
    // The caret lands after the inserted text: replacing {1, 3} of "hello" with "a" gives "hao"
    // and a caret at 2.
    selection_ = {range.location + characterCount(replacement), 0};
    updateContentSize();
    setNeedsDisplay();
    textChanged();
    // Locked afresh, since the calls in between may have replaced or released the delegate.
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, {}, {}, this);
    return true;
}

bool TextView::insertText(const std::string& s) {
    if (!editable_) return false;
    return replace(selection_, s);
}

// A selection is deleted whole; otherwise the code point before the caret goes. With the caret at
// the very start there is nothing to delete, and the delegate is not asked.
bool TextView::deleteBackward() {
    if (!editable_) return false;
    if (selection_.length > 0) return replace(selection_, "");
    if (selection_.location == 0) return false;
    return replace({selection_.location - 1, 1}, "");
}

// Taking the focus twice asks the delegate once, and a view outside a window never asks.
bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!window() || !canBecomeFirstResponder()) return false;
    if (auto d = delegate_.lock()) {
        if (!d->textViewShouldBeginEditing(*this)) return false;
    }
    return ScrollView::becomeFirstResponder();
}

bool TextView::canResignFirstResponder() const {
    auto d = delegate_.lock();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    // Set before the delegate and the observers hear of it, so they find the view already editing.
    editing_ = true;
    auto keep = sharedView();
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification, {}, {}, this);
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    auto keep = sharedView();
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification, {}, {}, this);
}

void TextView::touchesEnded(const Touches& touches) {
    // A finger lifted outside the bounds leaves the focus as it was.
    if (!touches.empty() && bounds().contains(touches.front()->locationInView(this))) becomeFirstResponder();
}

void TextView::draw(Painter& p, const Rect&) {
    const Rect b = bounds();
    // The text scrolls with the content: it starts at the content's top, not the bounds'.
    const Rect area(kTextInset.left, kTextInset.top, b.width() - kTextInset.left - kTextInset.right, 1e6);
    // The area's height of 1e6 leaves room for long text, and its width is the one sizeThatFits
    // wraps to.
    TextStyle s = style();
    if (text_.empty()) {
        if (placeholder_.empty()) return;
        s.color = placeholderColor_;
        p.drawText(placeholder_, area, s);
        return;
    }
    p.drawText(text_, area, s);
}

}  // namespace kit
