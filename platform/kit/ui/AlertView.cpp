/*
 * Builds a dimmed view with a centred box of title, message, text fields and buttons, and shows it
 * in the key window's alert level. Alerts stack there: showing one hides those already present,
 * and dismissing one reveals the topmost that remains. A tap goes through tapped, which reports
 * the click and then dismisses. The flag shown_ keeps each showing to one dismissal. Layout
 * derives the box's height from its contents and centres it in the space the keyboard leaves, so
 * changes to fields or keyboard only request a new layout.
 */
#include "platform/kit/ui/AlertView.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ChoiceButton.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/Window.h"

namespace kit {

namespace {
constexpr double kBoxWidth = 270;
constexpr double kBoxPadding = 16;
constexpr double kFieldHeight = 28;
}  // namespace

// A cancel title takes index 0 and pushes the others to 1 and up; without one they start at 0. The
// position on screen is decided separately, in layoutSubviews.
AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = 0;
        titles_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));

    setBackgroundColor(Color::black().withAlpha(0.4));
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::white(0.97, 1));
    box_->layer().setCornerRadius(7);
    box_->setClipsToBounds(true);
    addSubview(box_);

    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystem(17));
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setText(title_);
    box_->addSubview(titleLabel_);

    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setFont(Font::system(13));
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setText(message_);
    box_->addSubview(messageLabel_);

    // The index captured here is the one the delegate hears, so buttons_ and titles_ must stay in
    // step.
    for (int i = 0; i < int(titles_.size()); ++i) {
        auto b = makeChoiceButton(titles_[size_t(i)], Color::rgb255(0, 122, 255),
                                  i == cancelIndex_ ? Font::boldSystem(17) : Font::system(17));
        // A button outlives its alert only inside a touch still being tracked: it then is in no alert.
        b->addTarget([this, i](Control& c) { if (c.isDescendantOf(this)) tapped(i); }, ControlEvent::TouchUpInside);
        box_->addSubview(b);
        buttons_.push_back(b);
    }
}

// The keyboard observer holds a bare this and must be gone before the alert is.
AlertView::~AlertView() { NotificationCenter::defaultCenter().removeObserversOf(this); }

const std::string& AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        throw std::out_of_range("alert has no button at index " + std::to_string(index));
    return titles_[size_t(index)];
}

// Gives 1 with a cancel button at 0 and another after it, and -1 when cancel is the sole button or
// there are none.
int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

// Puts the previous button back to blue before colouring the new one, so at most one is red. An
// index that names no button simply clears the choice.
void AlertView::setDestructiveButtonIndex(int index) {
    if (destructiveIndex_ >= 0) buttons_[size_t(destructiveIndex_)]->setTitleColor(Color::rgb255(0, 122, 255), ControlState::Normal);
    destructiveIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (destructiveIndex_ >= 0) buttons_[size_t(destructiveIndex_)]->setTitleColor(Color::rgb255(255, 59, 48), ControlState::Normal);
}

// Discards the current fields along with any text in them, even when the style is unchanged.
void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    auto field = [&](bool secure, const char* placeholder) {
        auto f = std::make_shared<TextField>();
        f->setBorderStyle(TextBorderStyle::Line);
        f->setBackgroundColor(Color::white());
        f->setFont(Font::system(13));
        f->setSecureTextEntry(secure);
        f->setPlaceholder(placeholder);
        box_->addSubview(f);
        fields_.push_back(f);
    };
    switch (style) {
        case AlertViewStyle::Default: break;
        case AlertViewStyle::SecureTextInput: field(true, ""); break;
        case AlertViewStyle::PlainTextInput: field(false, ""); break;
        // The order of these calls is the order of textFieldAtIndex: 0 for the login, 1 for the
        // password.
        case AlertViewStyle::LoginAndPasswordInput:
            field(false, "登录");
            field(true, "密码");
            break;
    }
    setNeedsLayout();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
    if (index < 0 || index >= int(fields_.size()))
        throw std::out_of_range("alert style has no text field at index " + std::to_string(index));
    return fields_[size_t(index)];
}

// Answers null for a bad index, where buttonTitleAtIndex and textFieldAtIndex throw.
std::shared_ptr<Button> AlertView::buttonAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return nullptr;
    return buttons_[size_t(index)];
}

Rect AlertView::boxFrame() const { return box_->frame(); }

// Needs a key window and an alert not yet shown; otherwise it returns false and changes nothing.
bool AlertView::show() {
    auto window = Application::shared().keyWindow();
    if (!window || shown_) return false;
    auto level = window->alertLevel();
    // Runs before this alert is added, so it hides the earlier ones and not this one. Other kinds
    // of view in the level stay visible.
    for (auto& v : level->subviews())
        if (dynamic_cast<AlertView*>(v.get())) v->setHidden(true);
    setFrame(level->bounds());
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // An alert dismissed while another covered it is still hidden from then, and would stay
    // invisible when shown again.
    setHidden(false);
    level->addSubview(sharedView());
    shown_ = true;
    // Centred in what the keyboard leaves free.
    NotificationCenter::defaultCenter().addObserverFor(this, kKeyboardWillChangeFrameNotification,
                                                       [this](const Notification&) { setNeedsLayout(); });
    setNeedsLayout();
    // Comes after the alert has joined the window, since a view outside one cannot take the
    // keyboard.
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    return true;
}

// The order is clickedButton, then the delegate's click, then the dismissal. A callback that
// already dismissed the alert makes the last step do nothing.
void AlertView::tapped(int index) {
    if (!shown_) return;
    // Keeps the alert alive until the end, even if a callback lets go of it.
    auto keep = sharedView();
    clickedButton(index);
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!shown_) return;
    auto keep = sharedView();
    shown_ = false;
    NotificationCenter::defaultCenter().removeObserversOf(this);
    // Read before the removal, after which the alert no longer has a superview.
    View* level = superviewPtr();
    removeFromSuperview();  // a text input leaves its first responder status (and the keyboard) with it
    // Done before the delegate hears of the dismissal, so an alert shown from that callback covers
    // the one revealed here.
    if (level) uncoverOthers(level);
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

// Searches from the back of the list because the last subview is the topmost. With alerts A, B and
// C stacked, dismissing C reveals B and leaves A hidden; dismissing B finds C, which is visible
// already.
void AlertView::uncoverOthers(View* level) {
    const auto& subs = level->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (dynamic_cast<AlertView*>(it->get())) {
            (*it)->setHidden(false);
            return;
        }
    }
}

std::vector<std::shared_ptr<Button>> AlertView::orderedButtons() const {
    // Stacked: the others in index order, then the cancel button.
    std::vector<std::shared_ptr<Button>> out;
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) out.push_back(buttons_[size_t(i)]);
    if (cancelIndex_ >= 0) out.push_back(buttons_[size_t(cancelIndex_)]);
    return out;
}

// y runs down the box, adding up the text, the fields and the buttons, and ends as the box's
// height. The box can only be centred after that.
void AlertView::layoutSubviews() {
    for (auto& s : separators_) s->removeFromSuperview();
    separators_.clear();
    auto separator = [&](const Rect& r) {
        auto s = std::make_shared<View>(r);
        s->setBackgroundColor(Color::white(0.75, 1));
        // Lines lie over the edges of the buttons, so touches must pass through them.
        s->setUserInteractionEnabled(false);
        box_->addSubview(s);
        separators_.push_back(s);
    };

    // 270 less 16 on both sides leaves 238 for text and fields.
    const double inner = kBoxWidth - 2 * kBoxPadding;
    double y = 0;
    const bool hasText = !title_.empty() || !message_.empty();
    if (hasText) y = 19;
    titleLabel_->setHidden(title_.empty());
    if (!title_.empty()) {
        const Size s = titleLabel_->sizeThatFits(Size{inner, 0});
        titleLabel_->setFrame(Rect(kBoxPadding, y, inner, s.height));
        y += s.height;
    }
    messageLabel_->setHidden(message_.empty());
    if (!message_.empty()) {
        // The gap of 4 belongs between title and message, so a message alone starts right at 19.
        if (!title_.empty()) y += 4;
        const Size s = messageLabel_->sizeThatFits(Size{inner, 0});
        messageLabel_->setFrame(Rect(kBoxPadding, y, inner, s.height));
        y += s.height;
    }
    y += hasText ? 19 : 0;
    if (!fields_.empty()) {
        // Text already leaves 19 below itself; without it the fields need their own space at the
        // top.
        if (!hasText) y += kBoxPadding;
        for (size_t i = 0; i < fields_.size(); ++i) {
            // Login and password share one edge.
            fields_[i]->setFrame(Rect(kBoxPadding, y, inner, kFieldHeight));
            // Each field but the last advances one point less than its height, so two fields take
            // 27 + 28 = 55.
            y += kFieldHeight - (i + 1 < fields_.size() ? 1 : 0);
        }
        y += kBoxPadding;
    }
    if (buttons_.size() == 2) {
        separator(Rect(0, y, kBoxWidth, 0.5));
        // Two buttons stand side by side, cancel on the left, or button 0 when there is no cancel.
        // As the indices are 0 and 1, 1 - left is the other one.
        const int left = cancelIndex_ >= 0 ? cancelIndex_ : 0;
        buttons_[size_t(left)]->setFrame(Rect(0, y, kBoxWidth / 2, kChoiceButtonHeight));
        buttons_[size_t(1 - left)]->setFrame(Rect(kBoxWidth / 2, y, kBoxWidth / 2, kChoiceButtonHeight));
        separator(Rect(kBoxWidth / 2, y, 0.5, kChoiceButtonHeight));
        y += kChoiceButtonHeight;
    } else {
        // One button, or three and more, stack at full width. With none the loop does nothing and
        // the box ends below its text or fields.
        for (auto& b : orderedButtons()) {
            separator(Rect(0, y, kBoxWidth, 0.5));
            b->setFrame(Rect(0, y, kBoxWidth, kChoiceButtonHeight));
            y += kChoiceButtonHeight;
        }
    }

    const Rect b = bounds();
    double free = b.height();
    if (Window* w = window(); w && w->isKeyboardVisible()) free = std::min(free, convertRectFrom(w->keyboardFrame(), nullptr).minY());
    // A box 142 high in 568 free points starts at 213; with a keyboard whose top is at 352 it
    // starts at 105. One 600 high would give -16 and is held at 20, running off the bottom instead
    // of the top.
    const double top = std::max(20.0, (free - y) / 2);
    // Rounding puts the box on whole points: a width of 375 gives 52.5, which becomes 53.
    box_->setFrame(Rect(std::round((b.width() - kBoxWidth) / 2), std::round(top), kBoxWidth, y));
}

}  // namespace kit
