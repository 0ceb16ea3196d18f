/*
 * Keeps a column of buttons that is either folded or open, with collapsed_ as the single record of
 * which. Taps land on a clear control over the face, which calls showButtons or dismissButtons;
 * these change the buttons' visibility and tell the delegate. Positions are worked out in
 * layoutSubviews, and pointInside widens the touch area while the menu is open.
 */
#include "monitor/screens/BubbleMenuButton.h"

BubbleMenuButton::BubbleMenuButton(const kit::Rect& frame, Direction direction)
    : kit::View(frame), direction_(direction) {
    face_ = std::make_shared<kit::Control>(kit::Rect(0, 0, frame.width(), frame.height()));
    face_->setBackgroundColor(kit::Color::clear());
    face_->addTarget(
        [this](kit::Control&) {
            if (collapsed_) showButtons();
            else dismissButtons();
        },
        kit::ControlEvent::TouchUpInside);
    addSubview(face_);
}

void BubbleMenuButton::setHomeButtonView(std::shared_ptr<kit::View> view) {
    if (home_) home_->removeFromSuperview();
    home_ = std::move(view);
    if (home_) {
        // The home view takes no touches and goes below face_, so a tap on it reaches the control
        // that toggles the menu.
        home_->setUserInteractionEnabled(false);
        insertSubviewBelow(home_, face_.get());
    }
}

void BubbleMenuButton::addButtons(const std::vector<std::shared_ptr<kit::Button>>& buttons) {
    for (const auto& b : buttons) {
        b->setHidden(collapsed_);
        b->addTarget([this](kit::Control&) { dismissButtons(); }, kit::ControlEvent::TouchUpInside);
        buttons_.push_back(b);
        addSubview(b);
    }
    setNeedsLayout();
}

void BubbleMenuButton::showButtons() {
    collapsed_ = false;
    for (auto& b : buttons_) b->setHidden(false);
    setNeedsLayout();
    if (auto d = delegate_.lock()) d->bubbleMenuButtonDidExpand(*this);
}

void BubbleMenuButton::dismissButtons() {
    // A menu that is already folded sends no second collapse message.
    if (collapsed_) return;
    collapsed_ = true;
    for (auto& b : buttons_) b->setHidden(true);
    if (auto d = delegate_.lock()) d->bubbleMenuButtonDidCollapse(*this);
}

void BubbleMenuButton::layoutSubviews() {
    const kit::Rect b = bounds();
    face_->setFrame(kit::Rect(0, 0, b.width(), b.height()));
    if (home_) home_->setFrame(kit::Rect(0, 0, b.width(), b.height()));
    double offset = 0;
    for (auto& button : buttons_) {
        const double h = button->frame().height();
        offset += h + spacing_;
        // With a spacing of 5 and buttons 26 high, Up gives y = -31, then -62. Down, below a face
        // 26 high, gives 31, then 62.
        const double y = direction_ == Direction::Up ? -offset : b.height() + spacing_ + offset - (h + spacing_);
        button->setFrame(kit::Rect(0, y, button->frame().width(), h));
    }
}

// Open buttons lie outside the bounds, so without this test of their frames a touch on them would
// not count as inside the menu.
bool BubbleMenuButton::pointInside(kit::Point p) const {
    if (bounds().contains(p)) return true;
    if (collapsed_) return false;
    for (const auto& b : buttons_)
        if (b->frame().contains(p)) return true;
    return false;
}
