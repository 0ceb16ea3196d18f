/*
 * Turns keyboard edits, taps and focus changes into delegate questions, control events,
 * notifications and redraws. Typing and deleting both end in replace, while clearing and setting
 * the text take paths of their own; all of them tell the window about the new text. Gaining or
 * losing focus flips editing_, which showsView reads to decide whether the side views and the
 * clear button show. Layout, the text rectangle and drawing rest on those same tests, so the text
 * keeps out of the way of whatever shows beside it.
 */
#include "platform/kit/ui/TextField.h"

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/Window.h"

namespace kit {

namespace {
// Side of the square the clear button's circle fills. The button stands 6 points from the right
// edge, and textRect leaves another 6 between it and the text.
constexpr double kClearButtonSize = 19;
constexpr double kBorderInset = 7;  // text inset from the border styles that draw one
}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {}

// Sends neither EditingChanged nor the change notification, so a listener may set the text from
// inside those without calling itself again.
void TextField::setText(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay();
    textChanged();
}

void TextField::textChanged() {
    if (Window* w = window()) w->inputTextChanged(*this);
}

// The old view is taken out before the pointer is overwritten, or it would stay behind as a
// subview. Null just removes it.
void TextField::setLeftView(std::shared_ptr<View> v) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}

bool TextField::showsView(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Always: return true;
        case TextFieldViewMode::WhileEditing: return editing_;
        case TextFieldViewMode::UnlessEditing: return !editing_;
        default: return false;
    }
}

bool TextField::isClearButtonShown() const { return !text_.empty() && showsView(clearMode_); }

// The field is held for the whole call, since the delegate, an action or an observer may drop the
// last outside reference to it. The text changes before the event and the notification go out, so
// listeners read the new text. The range was made before the delegate was asked;
// replacingCharacters clamps it should the delegate have shortened the text.
bool TextField::replace(TextRange range, const std::string& replacement) {
    auto keep = sharedView();
    if (auto d = delegate_.lock()) {
        if (!d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    }
    text_ = replacingCharacters(text_, range, replacement);
    setNeedsDisplay();
    textChanged();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, {}, {}, this);
    return true;
}

bool TextField::insertText(const std::string& s) { return replace(selectedRange(), s); }

// Removes the last code point, however many bytes it takes: for "aé" the range is {1, 1} and both
// bytes of the é go. An empty field returns false without asking the delegate.
bool TextField::deleteBackward() {
    const size_t n = characterCount(text_);
    if (n == 0) return false;
    return replace({n - 1, 1}, "");
}

// Does not go through replace because the delegate is asked a different question here,
// textFieldShouldClear. A field that is already empty still asks and still sends the events.
bool TextField::clear() {
    auto keep = sharedView();
    if (auto d = delegate_.lock()) {
        if (!d->textFieldShouldClear(*this)) return false;
    }
    text_.clear();
    setNeedsDisplay();
    textChanged();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, {}, {}, this);
    return true;
}

bool TextField::returnKey() {
    auto keep = sharedView();
    if (auto d = delegate_.lock()) {
        // A refusal also holds back the event, so no action runs and the field keeps the focus.
        if (!d->textFieldShouldReturn(*this)) return false;
    }
    // As on the phone: a field whose return key is wired to an action also ends editing.
    const bool wired = actionCount(ControlEvent::EditingDidEndOnExit) > 0;
    // The actions were counted before this send, so one that removes itself while running still
    // ends editing.
    sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
    if (wired) resignFirstResponder();
    return true;
}

// A field that already has the focus answers true without asking the delegate again. The delegate
// is asked last, once the field is known to be in a window and enabled.
bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!window() || !canBecomeFirstResponder()) return false;
    if (auto d = delegate_.lock()) {
        if (!d->textFieldShouldBeginEditing(*this)) return false;
    }
    return Control::becomeFirstResponder();
}

bool TextField::canResignFirstResponder() const {
    auto d = delegate_.lock();
    // The cast is needed because the delegate takes a non-const field while this query is const.
    // Without a delegate the answer is yes.
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    // Set before anyone is told, so a callback that asks isEditing gets the new state. The layout
    // pass is for side views whose mode depends on editing.
    editing_ = true;
    setNeedsLayout();
    auto keep = sharedView();
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, {}, {}, this);
}

void TextField::didResignFirstResponder() {
    editing_ = false;
    setNeedsLayout();
    auto keep = sharedView();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, {}, {}, this);
}

// In bounds of 200 by 30 the button starts at x = 200 - 19 - 6 = 175 and y = 15 - 9.5 = 5.5. draw
// works out the same rectangle itself, so a change here must be made there too.
Rect TextField::clearButtonRect() const {
    const Rect b = bounds();
    return Rect(b.maxX() - kClearButtonSize - 6, b.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize);
}

void TextField::touchesEnded(const Touches& touches) {
    // Read before the base class handles the touch, as that may end the tracking.
    const bool wasTracking = isTracking();
    Control::touchesEnded(touches);
    if (!wasTracking || touches.empty()) return;
    const Point p = touches.front()->locationInView(this);
    if (!bounds().contains(p)) return;
    // A tap on the clear button clears; elsewhere it starts editing.
    if (isClearButtonShown()) {
        // The negative inset grows the target from 19 to 31 points a side; in a field 200 wide it
        // spans x = 169 to 200. Clearing this way does not give an unfocused field the focus.
        if (clearButtonRect().insetBy(-6, -6).contains(p)) {
            clear();
            return;
        }
    }
    becomeFirstResponder();
}

void TextField::layoutSubviews() {
    const Rect b = bounds();
    if (leftView_) {
        const Rect f = leftView_->frame();
        // Side views keep their own size and are only moved: to the edge and centred vertically.
        leftView_->setFrame(Rect(b.minX(), b.midY() - f.height() / 2, f.width(), f.height()));
        leftView_->setHidden(!showsView(leftMode_));
    }
    if (rightView_) {
        const Rect f = rightView_->frame();
        rightView_->setFrame(Rect(b.maxX() - f.width(), b.midY() - f.height() / 2, f.width(), f.height()));
        // The clear button occupies the same edge, so the right view gives way to it.
        rightView_->setHidden(!showsView(rightMode_) || isClearButtonShown());
    }
}

// Border insets and side views do not add up; the larger one wins. With a rounded border in a
// field 200 wide the text runs from 7 to 193; a left view 30 wide moves the start to 30, and a
// clear button moves the end to 200 - 19 - 12 = 169. The width stops at zero when the sides meet
// in a narrow field.
Rect TextField::textRect() const {
    const Rect b = bounds();
    double left = b.minX(), right = b.maxX();
    if (borderStyle_ != TextBorderStyle::None) left += kBorderInset, right -= kBorderInset;
    if (leftView_ && showsView(leftMode_)) left = std::max(left, b.minX() + leftView_->frame().width());
    if (isClearButtonShown()) right = std::min(right, b.maxX() - kClearButtonSize - 12);
    else if (rightView_ && showsView(rightMode_)) right = std::min(right, b.maxX() - rightView_->frame().width());
    return Rect(left, b.minY(), std::max(0.0, right - left), b.height());
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string dots;
    // One bullet for each code point, not each byte, so the "é" of a password shows as one.
    for (size_t i = 0, n = characterCount(text_); i < n; ++i) dots += "\u25CF";
    return dots;
}

void TextField::draw(Painter& p, const Rect&) {
    const Rect b = bounds();
    if (background_) p.drawImage(*background_, b);
    switch (borderStyle_) {
        case TextBorderStyle::RoundedRect:
            // The white fill covers the background image inside the rounded shape. The half-point
            // inset keeps the 1-point stroke, which is centred on its path, within the bounds.
            p.fillPath(Path::roundedRect(b.insetBy(0.5, 0.5), 5), Color::white());
            p.strokePath(Path::roundedRect(b.insetBy(0.5, 0.5), 5), Color::white(0.8, 1), 1);
            break;
        case TextBorderStyle::Line:
        case TextBorderStyle::Bezel: p.strokeRect(b.insetBy(0.5, 0.5), Color::darkGray(), 1); break;
        default: break;
    }
    TextStyle style;
    style.font = font_;
    style.alignment = alignment_;
    style.lineBreak = LineBreakMode::Clip;
    const Rect r = textRect();
    if (text_.empty()) {
        style.color = placeholderColor_;
        style.lineBreak = LineBreakMode::TruncateTail;
        p.drawText(placeholder_, r, style, true);
    } else {
        style.color = textColor_;
        p.drawText(displayedText(), r, style, true);
    }
    if (isClearButtonShown()) {
        const Rect c(b.maxX() - kClearButtonSize - 6, b.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize);
        p.fillPath(Path::ellipse(c), Color::white(0.7, 1));
        Path x;
        x.moveTo({c.minX() + 6, c.minY() + 6}).lineTo({c.maxX() - 6, c.maxY() - 6});
        x.moveTo({c.maxX() - 6, c.minY() + 6}).lineTo({c.minX() + 6, c.maxY() - 6});
        p.strokePath(x, Color::white(), 1.5);
    }
    if (isEditing()) {
        // The caret after the text.
        const double w = std::min(r.width(), font_.measure(displayedText()).width);
        // The text width is capped so the caret stays at the end of a full field. For a text 50
        // wide in a rectangle from 7 to 169, x is 57 when left-aligned, 88 + 25 = 113 when centred
        // and 169 when right-aligned.
        double x = r.minX() + w;
        if (alignment_ == TextAlignment::Center) x = r.midX() + w / 2;
        if (alignment_ == TextAlignment::Right) x = r.maxX();
        const double h = font_.lineHeight();
        p.fillRect(Rect(x + 1, r.midY() - h / 2, 2, h), tintColor());
    }
}

}  // namespace kit
