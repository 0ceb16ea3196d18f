/*
 * Builds a box with a spinner and a label once, then shows or hides the whole by setting the
 * overlay's alpha. Setters that affect the box's size ask for a new layout, and layoutSubviews
 * measures the parts in use and centres the box around them. show and both hides share showing_,
 * generation_ and the delayed-hide token, which decide whether a pending timer still counts. A
 * timed hide runs the plain hide, which ends in finishHide at once or after the fade.
 */
#include "platform/kit/ui/ProgressOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/ActivityIndicatorView.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Window.h"

namespace kit {

ProgressOverlay::ProgressOverlay(const Rect& frame) : View(frame) {
    setOpaque(false);
    setAlpha(0);  // nothing shows, nothing is blocked, until show
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::black().withAlpha(0.8));
    box_->layer().setCornerRadius(10);
    box_->setUserInteractionEnabled(false);
    addSubview(box_);

    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    spinner_->startAnimating();
    box_->addSubview(spinner_);

    label_ = std::make_shared<Label>();
    label_->setFont(Font::boldSystem(16));
    label_->setTextColor(Color::white());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(LineBreakMode::WordWrap);
    box_->addSubview(label_);
}

ProgressOverlay::ProgressOverlay(const View& view) : ProgressOverlay(view.bounds()) {}

ProgressOverlay::~ProgressOverlay() { delayedHide_.cancel(); }

std::shared_ptr<ProgressOverlay> ProgressOverlay::showAddedTo(View& view, bool animated) {
    auto overlay = std::make_shared<ProgressOverlay>(view);
    view.addSubview(overlay);
    overlay->show(animated);
    return overlay;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::showHint(View* view, const std::string& text, double seconds) {
    // Without a view the key window is used, and without that there is nothing to return.
    std::shared_ptr<View> target = view ? view->sharedView() : Application::shared().keyWindow();
    if (!target) return nullptr;
    auto hint = std::make_shared<ProgressOverlay>(*target);
    hint->setMode(ProgressOverlayMode::Text);
    hint->setLabelText(text);
    hint->setMargin(10);
    hint->setUserInteractionEnabled(false);
    hint->setRemoveFromSuperViewOnHide(true);
    target->addSubview(hint);
    hint->show(true);
    // The delay runs from here and the fade comes on top: with 2 seconds the hint leaves its view
    // after about 2.3.
    hint->hide(true, seconds);
    return hint;
}

void ProgressOverlay::setMode(ProgressOverlayMode m) {
    mode_ = m;
    spinner_->setHidden(m != ProgressOverlayMode::Indeterminate);
    // The custom view stays in customView_ while detached, so switching back to CustomView adds
    // the same one again.
    if (customView_) {
        if (m == ProgressOverlayMode::CustomView) box_->addSubview(customView_);
        else customView_->removeFromSuperview();
    }
    setNeedsLayout();
}

const std::string& ProgressOverlay::labelText() const { return label_->text(); }

void ProgressOverlay::setLabelText(std::string text) {
    label_->setText(std::move(text));
    setNeedsLayout();
}

void ProgressOverlay::setCustomView(std::shared_ptr<View> v) {
    if (customView_) customView_->removeFromSuperview();
    customView_ = std::move(v);
    if (customView_ && mode_ == ProgressOverlayMode::CustomView) box_->addSubview(customView_);
    setNeedsLayout();
}

void ProgressOverlay::setDimBackground(bool d) {
    dim_ = d;
    setBackgroundColor(d ? Color::black().withAlpha(0.5) : Color::clear());
}

void ProgressOverlay::show(bool animated) {
    delayedHide_.cancel();
    // The timer of an animated hide is not held in delayedHide_, so cancelling cannot reach it;
    // the new number makes it do nothing when it fires.
    ++generation_;
    showing_ = true;
    setHidden(false);
    setAlpha(1);
    AnimationLog::record("ProgressOverlay.show", animated, animated ? kFadeDuration : 0);
}

void ProgressOverlay::hide(bool animated) {
    delayedHide_.cancel();
    showing_ = false;
    setAlpha(0);
    AnimationLog::record("ProgressOverlay.hide", animated, animated ? kFadeDuration : 0);
    if (!animated) {
        finishHide();
        return;
    }
    // showing_ alone is not enough. Hide at 0, show at 0.1 and hide at 0.2: the first timer fires
    // at 0.3 and finds showing_ false, but its older generation stops it from cutting the second
    // fade short. The second timer finishes at 0.5.
    RunLoop::main().after(kFadeDuration, weakCallback(*this, [generation = generation_](ProgressOverlay& self) {
        if (self.generation_ == generation && !self.showing_) self.finishHide();
    }));
}

void ProgressOverlay::hide(bool animated, double afterDelay) {
    // A newer delay replaces the pending one. Until it runs out the overlay still counts as
    // showing.
    delayedHide_.cancel();
    delayedHide_ = RunLoop::main().after(
        std::max(0.0, afterDelay), weakCallback(*this, [animated](ProgressOverlay& self) { self.hide(animated); }));
}

void ProgressOverlay::finishHide() {
    if (removeOnHide_) removeFromSuperview();
}

Rect ProgressOverlay::boxFrame() const { return box_->frame(); }

namespace {
constexpr double kEdgeInset = 8;
}

void ProgressOverlay::layoutSubviews() {
    const Rect b = bounds();
    // Four margins: two inside the box and two left free beside it. With a width of 320 and margin
    // 10 the label gets at most 280, the box 300, and 10 points stay clear on either side.
    const double maxWidth = std::max(0.0, b.width() - 4 * margin_);
    View* indicator = nullptr;
    if (mode_ == ProgressOverlayMode::Indeterminate) indicator = spinner_.get();
    if (mode_ == ProgressOverlayMode::CustomView) indicator = customView_.get();
    // The indicator keeps the size its frame already has, so a custom view must be sized by its
    // owner. In CustomView mode without a view only the label counts.
    const Size ind = indicator ? indicator->frame().size : Size{0, 0};
    Size lab{0, 0};
    if (!label_->text().empty()) {
        lab = label_->sizeThatFits(Size{maxWidth, 0});
        lab.width = std::min(lab.width, maxWidth);
    }
    // The gap applies only between two parts that both have height, so a lone label or spinner
    // stays evenly padded.
    const double gap = ind.height > 0 && lab.height > 0 ? 4 : 0;
    const double w = std::max(ind.width, lab.width) + 2 * margin_;
    const double h = ind.height + gap + lab.height + 2 * margin_;
    // An offset meant for the portrait screen would push the box out of a landscape frame
    // (200 points below the middle of 320): it stays whole inside, so it is always read.
    double y = std::round(b.midY() + yOffset_ - h / 2);
    // In a frame 320 high, an offset of 200 and a box of 100 give 310, which is cut to 320 - 100 -
    // 8 = 212. The top edge is applied last, so a box too tall to fit starts at the top.
    y = std::max(b.minY(), std::min(y, b.maxY() - h - kEdgeInset));
    box_->setFrame(Rect(std::round(b.midX() - w / 2), y, w, h));
    if (indicator) indicator->setFrame(Rect((w - ind.width) / 2, margin_, ind.width, ind.height));
    label_->setHidden(lab.height <= 0);
    label_->setFrame(Rect((w - lab.width) / 2, margin_ + ind.height + gap, lab.width, lab.height));
}

}  // namespace kit
