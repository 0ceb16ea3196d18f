/*
 * Builds the title, buttons and two rounded boxes once in the constructor, then places them at
 * each layout from the current bounds and keyboard. Showing puts the sheet into the window's alert
 * level and starts listening for keyboard changes; dismissing undoes both. A tap passes through
 * tapped, which reports the click and then dismisses. The flag shown_ guards these steps, so each
 * showing ends in one dismissal at most. Titles and buttons share one index, which is also what
 * the delegate receives.
 */
#include "platform/kit/ui/ActionSheet.h"

#include <algorithm>
#include <stdexcept>

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/ChoiceButton.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Window.h"

namespace kit {

namespace {
constexpr double kMargin = 8;

std::shared_ptr<View> roundedBox() {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(Color::white(0.97, 1));
    v->layer().setCornerRadius(4);
    v->setClipsToBounds(true);
    return v;
}
}  // namespace

// The order of the pushes fixes the indices. A destructive title, two others and a cancel title
// give 0, 1 and 2, and 3; without the destructive title the others start at 0 and cancel is 2.
ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                         std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        titles_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));
    if (!cancelButtonTitle.empty()) {
        // Taken before the push, so the size is the index the cancel title is about to get.
        cancelIndex_ = int(titles_.size());
        titles_.push_back(std::move(cancelButtonTitle));
    }

    setBackgroundColor(Color::black().withAlpha(0.4));
    group_ = roundedBox();
    addSubview(group_);
    cancelBox_ = roundedBox();
    addSubview(cancelBox_);

    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::system(13));
    titleLabel_->setTextColor(Color::gray());
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setText(title_);
    group_->addSubview(titleLabel_);

    // Each button's action captures its own index, so titles_ must not change order or length
    // after this loop.
    for (int i = 0; i < int(titles_.size()); ++i) {
        auto b = makeChoiceButton(titles_[size_t(i)],
                                  i == destructiveIndex_ ? Color::rgb255(255, 59, 48) : Color::rgb255(0, 122, 255),
                                  i == cancelIndex_ ? Font::boldSystem(20) : Font::system(20));
        // A button outlives its sheet only inside a touch still being tracked: it then is in no sheet.
        b->addTarget([this, i](Control& c) { if (c.isDescendantOf(this)) tapped(i); }, ControlEvent::TouchUpInside);
        (i == cancelIndex_ ? cancelBox_ : group_)->addSubview(b);
        buttons_.push_back(b);
    }
}

// The keyboard observer captures a bare this, so it must not outlive the sheet.
ActionSheet::~ActionSheet() { NotificationCenter::defaultCenter().removeObserversOf(this); }

const std::string& ActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        throw std::out_of_range("action sheet has no button at index " + std::to_string(index));
    return titles_[size_t(index)];
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

std::shared_ptr<Button> ActionSheet::buttonAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return nullptr;
    return buttons_[size_t(index)];
}

// The view only serves to find the window; the sheet covers that window's whole alert level, not
// the view.
bool ActionSheet::showInView(View& view) {
    Window* window = view.window();
    if (!window || shown_) return false;
    auto level = window->alertLevel();
    setFrame(level->bounds());
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    level->addSubview(sharedView());
    shown_ = true;
    NotificationCenter::defaultCenter().addObserverFor(this, kKeyboardWillChangeFrameNotification,
                                                       [this](const Notification&) { setNeedsLayout(); });
    setNeedsLayout();
    return true;
}

// The click is reported while the sheet is still shown. If the delegate dismisses it from that
// callback, the call below finds shown_ false and returns, so the dismissal is not reported twice.
void ActionSheet::tapped(int index) {
    if (!shown_) return;
    // Holds the sheet through the callbacks, in which the delegate may drop its own reference.
    auto keep = sharedView();
    if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

// The index is handed to the delegate unchecked, so it may be one that names no button.
void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
    if (!shown_) return;
    auto keep = sharedView();
    // Cleared before anything else happens, so a nested call returns at once and the delegate may
    // show the sheet again from the dismissal callback.
    shown_ = false;
    NotificationCenter::defaultCenter().removeObserversOf(this);
    removeFromSuperview();
    if (auto d = delegate_.lock()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

// Works in two passes: y runs down inside the group and ends as its height, then bottom runs up
// from the lower edge to place the cancel box and the group above it.
void ActionSheet::layoutSubviews() {
    // Separators are made afresh in each layout, so the old ones must go or they would pile up in
    // the group.
    for (auto& s : separators_) s->removeFromSuperview();
    separators_.clear();
    const Rect b = bounds();
    const double width = b.width() - 2 * kMargin;

    double y = 0;
    titleLabel_->setHidden(title_.empty());
    if (!title_.empty()) {
        const Size s = titleLabel_->sizeThatFits(Size{width - 2 * 16, 0});
        // A short title still gets a full choice button's height and is centred in it; a longer
        // one gets 14 above and below.
        const double h = std::max(kChoiceButtonHeight, s.height + 2 * 14);
        titleLabel_->setFrame(Rect(16, (h - s.height) / 2, width - 2 * 16, s.height));
        y = h;
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_) continue;
        // No line is drawn at the very top, which happens for the first button of a sheet without
        // a title.
        if (y > 0) {
            auto s = std::make_shared<View>(Rect(0, y, width, 0.5));
            s->setBackgroundColor(Color::white(0.75, 1));
            // The line overlaps the top of the button below it, so it must not take touches.
            s->setUserInteractionEnabled(false);
            group_->addSubview(s);
            separators_.push_back(s);
        }
        buttons_[size_t(i)]->setFrame(Rect(0, y, width, kChoiceButtonHeight + 13));
        y += kChoiceButtonHeight + 13;
    }
    const double cancelH = cancelIndex_ >= 0 ? kChoiceButtonHeight + 13 : 0;
    // Above the keyboard when one is up, so no button is under it.
    double bottom = b.height();
    if (Window* w = window(); w && w->isKeyboardVisible())
        bottom = std::min(bottom, convertRectFrom(w->keyboardFrame(), nullptr).minY());
    // For a height of 568, no keyboard and a cancel row of height h, bottom becomes 560, the
    // cancel box starts at 560 - h, and the group ends at 552 - h.
    bottom -= kMargin;
    cancelBox_->setHidden(cancelIndex_ < 0);
    if (cancelIndex_ >= 0) {
        cancelBox_->setFrame(Rect(kMargin, bottom - cancelH, width, cancelH));
        buttons_[size_t(cancelIndex_)]->setFrame(Rect(0, 0, width, cancelH));
        bottom -= cancelH + kMargin;
    }
    // With neither a title nor a button besides cancel, y stays 0 and the empty box is hidden.
    group_->setHidden(y <= 0);
    group_->setFrame(Rect(kMargin, bottom - y, width, y));
}

}  // namespace kit
