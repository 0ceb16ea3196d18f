/*
 * Wraps a text field, a background and a lazily made cancel button into one bar, and turns the
 * field's events into bar events. Field events come in through a small adapter, or a control
 * target for text changes, then reach the field* methods. Those pass notifications through tell(),
 * which informs the delegate first and the display hook second. The two should-begin and
 * should-end questions go to the delegate alone. Text set from code joins the same path as typing,
 * through fieldChanged().
 */
#include "platform/kit/ui/SearchBar.h"

#include <cmath>

#include "platform/kit/ui/Animation.h"

namespace kit {

// Holds a plain pointer back to the bar, which owns the adapter through adapter_, so the two form
// no ownership cycle.
class SearchBar::FieldAdapter : public TextFieldDelegate {
public:
    explicit FieldAdapter(SearchBar* bar) : bar_(bar) {}
    bool textFieldShouldBeginEditing(TextField&) override { return bar_->fieldShouldBegin(); }
    void textFieldDidBeginEditing(TextField&) override { bar_->fieldDidBegin(); }
    bool textFieldShouldEndEditing(TextField&) override { return bar_->fieldShouldEnd(); }
    void textFieldDidEndEditing(TextField&) override { bar_->fieldDidEnd(); }
    bool textFieldShouldReturn(TextField&) override {
        bar_->searchPressed();
        return true;
    }
    SearchBar* bar_;
};

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    background_ = std::make_shared<View>(bounds());
    background_->setBackgroundColor(barTint_);
    background_->setUserInteractionEnabled(false);
    // Added before the field, so it lies behind it.
    addSubview(background_);
    field_ = std::make_shared<TextField>();
    field_->setBackgroundColor(Color::white());
    field_->layer().setCornerRadius(5);
    field_->setFont(Font::system(14));
    field_->setPlaceholderColor(Color::rgb255(142, 142, 147));
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setReturnKeyType(ReturnKeyType::Search);
    // Room before the text, where the phone draws its magnifier.
    auto gap = std::make_shared<View>(Rect(0, 0, 8, 20));
    gap->setUserInteractionEnabled(false);
    field_->setLeftView(gap);
    field_->setLeftViewMode(TextFieldViewMode::Always);
    adapter_ = std::make_shared<FieldAdapter>(this);
    field_->setDelegate(adapter_);
    field_->addTarget([this](Control&) { fieldChanged(); }, ControlEvent::EditingChanged);
    addSubview(field_);
}

SearchBar::~SearchBar() { adapter_->bar_ = nullptr; }

template <class F>
void SearchBar::tell(F&& f) {
    // Keeps the bar alive if a listener drops the last outside reference to it during its call.
    // The hook is locked only after the delegate returns, so a hook the delegate replaces or
    // releases is already honoured.
    auto keep = sharedView();
    if (auto d = delegate_.lock()) f(*d);
    if (auto h = hook_.lock()) f(*h);
}

const std::string& SearchBar::text() const { return field_->text(); }

void SearchBar::setText(const std::string& text) {
    // Setting the same text again notifies nobody.
    if (field_->text() == text) return;
    field_->setText(text);
    fieldChanged();
}

const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }

void SearchBar::setBarTintColor(Color c) {
    barTint_ = c;
    background_->setBackgroundColor(c);
}

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    AnimationLog::record("SearchBar.setShowsCancelButton", animated, animated ? 0.25 : 0);
    showsCancel_ = shows;
    // The button is made once, on first showing, and afterwards only hidden or shown. Its title
    // colour is the tint at the moment of making. The animated flag only reaches the log; the new
    // layout applies at once.
    if (shows && !cancel_) {
        cancel_ = std::make_shared<Button>(ButtonType::System);
        cancel_->setTitle(kDefaultCancelTitle, ControlState::Normal);
        cancel_->setTitleColor(tintColor(), ControlState::Normal);
        cancel_->titleLabel()->setFont(Font::system(16));
        cancel_->addTarget(
            [this](Control&) {
                auto keep = sharedView();
                tell([this](SearchBarDelegate& d) { d.searchBarCancelButtonClicked(*this); });
            },
            ControlEvent::TouchUpInside);
        addSubview(cancel_);
    }
    if (cancel_) cancel_->setHidden(!shows);
    setNeedsLayout();
    layoutIfNeeded();
}

bool SearchBar::isFirstResponder() const { return field_->isFirstResponder(); }
bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

void SearchBar::layoutSubviews() {
    const Rect b = bounds();
    background_->setFrame(b);
    // With width 320 and a cancel title 32.3 wide, w is 33 + 8 = 41, the button starts at 271 and
    // the field spans 8 to 267. Without the button the field reaches 312.
    double right = b.width() - 8;
    if (cancel_ && showsCancel_) {
        const double w = std::ceil(cancel_->sizeThatFits({0, 0}).width) + 8;
        cancel_->setFrame(Rect(b.width() - 8 - w, 0, w, b.height()));
        right = b.width() - 8 - w - 4;
    }
    field_->setFrame(Rect(8, 8, std::max(0.0, right - 8), std::max(0.0, b.height() - 16)));
}

bool SearchBar::fieldShouldBegin() {
    // A missing or expired delegate counts as consent.
    auto d = delegate_.lock();
    return !d || d->searchBarShouldBeginEditing(*this);
}

void SearchBar::fieldDidBegin() {
    tell([this](SearchBarDelegate& d) { d.searchBarTextDidBeginEditing(*this); });
}

bool SearchBar::fieldShouldEnd() {
    auto d = delegate_.lock();
    return !d || d->searchBarShouldEndEditing(*this);
}

void SearchBar::fieldDidEnd() {
    tell([this](SearchBarDelegate& d) { d.searchBarTextDidEndEditing(*this); });
}

void SearchBar::fieldChanged() {
    // A copy, so the hook still gets the text of this change when the delegate edits the field
    // during its call.
    const std::string t = field_->text();
    tell([&](SearchBarDelegate& d) { d.searchBarTextDidChange(*this, t); });
}

void SearchBar::searchPressed() {
    tell([this](SearchBarDelegate& d) { d.searchBarSearchButtonClicked(*this); });
}

}  // namespace kit
