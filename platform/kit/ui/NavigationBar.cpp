/*
 * Keeps the bar's subviews in step with its list of navigation items. A new list or a change in an
 * item leads to itemsChanged, which has rebuild recreate the back button and the item views and
 * then asks for layout and painting; layoutSubviews tints and places what rebuild made. The style
 * getters prefer a value set on the bar and fall back to the appearance store. Layout records the
 * store's generation, and draw runs rebuild and layout again when that number has moved on.
 */
#include "platform/kit/ui/NavigationBar.h"

#include <algorithm>

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarColors.h"

namespace kit {

namespace {
constexpr double kEdge = 8;
constexpr double kGap = 6;
}  // namespace

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setAccessibilityLabel("navigation title");
    addSubview(titleLabel_);
    setAutoresizingMask(Autoresizing::FlexibleWidth);
}

NavigationBar::~NavigationBar() {
    // The items are shared and may outlive the bar, so their link back to it is cut here.
    for (auto& item : items_) item->setOnChange(nullptr);
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    // Nulls go first because the code below dereferences each item. The old items are disconnected
    // before the new ones are connected, so an item present in both lists ends up connected.
    std::erase(items, nullptr);
    for (auto& item : items_) item->setOnChange(nullptr);
    items_ = std::move(items);
    for (auto& item : items_) item->setOnChange(weakCallback(*this, &NavigationBar::itemsChanged));
    itemsChanged();
}

void NavigationBar::itemsChanged() {
    rebuild();
    setNeedsLayout();
    setNeedsDisplay();
}

std::vector<std::string> NavigationBar::containers() const { return Appearance::containersOf(*this); }

std::shared_ptr<Image> NavigationBar::backgroundImage() const {
    // A null image counts as unset: passing null to the setter brings the store's image back
    // rather than hiding it.
    if (background_) return background_;
    return Appearance::value<std::shared_ptr<Image>>("NavigationBar", AppearanceKey::BackgroundImage, containers())
        .value_or(nullptr);
}

std::shared_ptr<Image> NavigationBar::shadowImage() const {
    if (shadow_) return shadow_;
    return Appearance::value<std::shared_ptr<Image>>("NavigationBar", AppearanceKey::ShadowImage, containers())
        .value_or(nullptr);
}

std::optional<Color> NavigationBar::barTintColor() const {
    if (barTint_) return barTint_;
    return Appearance::value<Color>("NavigationBar", AppearanceKey::BarTintColor, containers());
}

TextAttributes NavigationBar::titleTextAttributes() const {
    // Attributes set on the bar replace the store's as a whole. If they lack a font, layout uses
    // its own default and not the store's font.
    if (titleAttributes_) return *titleAttributes_;
    return Appearance::value<TextAttributes>("NavigationBar", AppearanceKey::TitleTextAttributes, containers())
        .value_or(TextAttributes{});
}

double NavigationBar::titleVerticalPositionAdjustment() const {
    if (titleAdjust_) return *titleAdjust_;
    return Appearance::value<double>("NavigationBar", AppearanceKey::TitleVerticalPositionAdjustment, containers())
        .value_or(0);
}

// An image that comes from the appearance store makes the bar opaque just as one set on the bar
// does.
bool NavigationBar::isTranslucent() const { return translucent_ && !backgroundImage(); }

Color NavigationBar::effectiveTintColor() const {
    if (hasOwnTintColor()) return tintColor();
    return Appearance::value<Color>("NavigationBar", AppearanceKey::TintColor, containers()).value_or(tintColor());
}

std::shared_ptr<Button> NavigationBar::backButton() const { return back_; }

void NavigationBar::rebuild() {
    // A custom view or title view may have been moved to another parent since it was placed here;
    // it is then left where it is.
    for (auto& v : shown_)
        if (v->superviewPtr() == this) v->removeFromSuperview();
    shown_.clear();
    if (back_) {
        back_->removeFromSuperview();
        back_.reset();
    }
    auto top = topItem();
    if (!top) {
        titleLabel_->setText("");
        return;
    }
    auto relayout = weakCallback(*this, &NavigationBar::itemsChanged);
    auto place = [&](const std::shared_ptr<BarButtonItem>& item) {
        // Connected before the view is made, so an item that yields no view now can still trigger
        // a rebuild when it changes.
        item->setOnChange(relayout);
        auto v = item->makeView();
        if (!v) return;
        // A view that arrives with a usable frame keeps its size; layout later changes its
        // position and may widen it.
        if (v->frame().width() <= 0 || v->frame().height() <= 0) v->sizeToFit();
        addSubview(v);
        shown_.push_back(v);
    };
    // Left items take the place of the back button. With none, the button appears only if there is
    // an item below and the top item does not hide it.
    if (!top->leftBarButtonItems().empty()) {
        for (auto& item : top->leftBarButtonItems()) place(item);
    } else if (auto below = backItem(); below && !top->hidesBackButton()) {
        // The lower item's own back item decides the text, even if its title is empty.
        std::string text = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
        auto button = std::make_shared<Button>(ButtonType::Custom);
        button->setAccessibilityLabel("back");
        auto bg = Appearance::value<std::shared_ptr<Image>>("BarButtonItem", AppearanceKey::BackButtonBackgroundImage,
                                                            containers())
                      .value_or(nullptr);
        const Color tint = effectiveTintColor();
        if (bg) {
            button->setBackgroundImage(bg, ControlState::Normal);
            button->setTitle(text, ControlState::Normal);
        } else {
            button->setTitle("‹ " + text, ControlState::Normal);
        }
        button->setTitleColor(tint, ControlState::Normal);
        button->setTitleColor(tint.withAlpha(0.4), ControlState::Highlighted);
        button->titleLabel()->setFont(Font::system(17));
        const Point shift =
            Appearance::value<Point>("BarButtonItem", AppearanceKey::BackButtonTitlePositionAdjustment, containers())
                .value_or(Point{0, 0});
        // Opposite insets cancel out, so the title moves without changing the room it has: a shift
        // of (10, 2) gives 2 at the top, 10 on the left, -2 at the bottom and -10 on the right.
        button->setTitleEdgeInsets(EdgeInsets{shift.y, shift.x, -shift.y, -shift.x});
        button->setContentEdgeInsets(EdgeInsets{0, bg ? 0.0 : 4.0, 0, 8});
        // The title may be moved out of the button: it is then out of sight.
        button->setClipsToBounds(true);
        Size s = button->sizeThatFits({0, 0});
        // Keeps the button tall enough to hit and no taller than the bar: a fitted size of 20 x 50
        // becomes 30 x 44.
        s.height = std::clamp(s.height, 30.0, kHeight);
        button->setFrame(Rect(0, 0, std::max(s.width, 30.0), s.height));
        button->addTarget(weakCallback(*this,
                                       [](NavigationBar& self, Control&) {
                                           // The handler is read at the tap, so setOnBack also
                                           // works after the button has been built.
                                           if (self.onBack_) self.onBack_();
                                       }),
                          ControlEvent::TouchUpInside);
        back_ = button;
        addSubview(button);
    }
    for (auto& item : top->rightBarButtonItems()) place(item);
    if (auto tv = top->titleView()) {
        addSubview(tv);
        // Listed with the item views so that the next rebuild takes the title view out again.
        shown_.push_back(tv);
        titleLabel_->setHidden(true);
    } else {
        titleLabel_->setHidden(false);
    }
    // Set even while a title view hides the label, so the label's text follows the top item either
    // way.
    titleLabel_->setText(top->title());
}

void NavigationBar::applyTint() {
    auto t = Appearance::value<Color>("NavigationBar", AppearanceKey::TintColor, containers());
    if (!t) return;
    // The store's tint may replace a missing tint or one this method applied earlier, but not a
    // different one set by a caller. If red was applied from the store and the store turns blue,
    // the bar turns blue; had a caller set green in between, it stays green.
    const bool mine = !hasOwnTintColor() || (appliedTint_ && tintColor() == *appliedTint_);
    if (!mine) return;
    setTintColor(*t);
    appliedTint_ = *t;
}

void NavigationBar::tintItemButton(BarButtonItem& item) {
    // Buttons the bar made take the item's tint, else the bar's (a custom view keeps its own colours).
    auto button = item.customView() ? nullptr : std::dynamic_pointer_cast<Button>(item.view());
    if (!button) return;
    const Color tint = item.tintColor().value_or(effectiveTintColor());
    button->setTitleColor(tint, ControlState::Normal);
    button->setTitleColor(tint.withAlpha(0.2), ControlState::Highlighted);
    button->setTitleColor(Color::rgb255(170, 170, 170), ControlState::Disabled);
}

void NavigationBar::layoutSubviews() {
    // Recorded before any style is read, so draw repeats the work only for changes made after this
    // point.
    styledGeneration_ = Appearance::generation();
    applyTint();
    const Rect b = bounds();
    auto top = topItem();
    // These two edges close in as buttons are placed; what remains between them is the room for
    // the title.
    double left = kEdge, right = b.width() - kEdge;
    auto centreY = [&](double h) { return (b.height() - h) / 2; };
    if (back_) {
        const Rect f = back_->frame();
        back_->setFrame(Rect(left, centreY(f.height()), f.width(), f.height()));
        left += f.width() + kGap;
    }
    if (top) {
        for (auto& item : top->leftBarButtonItems()) {
            tintItemButton(*item);
            auto v = item->view();
            if (!v) continue;
            const Rect f = v->frame();
            // The item's width acts as a minimum: a 30-point view whose item asks for 50 gets 50,
            // and a width of 0 leaves the view as it is.
            const double w = std::max(f.width(), item->width());
            v->setFrame(Rect(left, centreY(f.height()), w, f.height()));
            left += w + kGap;
        }
        for (auto& item : top->rightBarButtonItems()) {
            tintItemButton(*item);
            auto v = item->view();
            if (!v) continue;
            const Rect f = v->frame();
            const double w = std::max(f.width(), item->width());
            // The first right item sits outermost and later ones go to its left. In a 320-point
            // bar two 40-point views land at 272 and 226, and the title's right limit becomes 220.
            right -= w;
            v->setFrame(Rect(right, centreY(f.height()), w, f.height()));
            right -= kGap;
        }
    }
    const double adjust = titleVerticalPositionAdjustment();
    // Centred on the bar, pushed aside only as far as the buttons need.
    auto centred = [&](double w, double h) {
        w = std::min(w, std::max(0.0, right - left));
        double x = (b.width() - w) / 2;
        // With limits 100 and 312 in a 320-point bar, a 200-point title would start at 60 and is
        // pushed to 100. The width was already cut to the gap, so the next line cannot push it
        // back over the left buttons.
        x = std::max(x, left);
        x = std::min(x, right - w);
        return Rect(x, centreY(h) + adjust, w, h);
    };
    if (top && top->titleView()) {
        const Rect f = top->titleView()->frame();
        top->titleView()->setFrame(centred(f.width(), f.height()));
    } else {
        const TextAttributes a = titleTextAttributes();
        titleLabel_->setFont(a.font.value_or(Font::boldSystem(17)));
        titleLabel_->setTextColor(a.color.value_or(Color::black()));
        const Size s = titleLabel_->sizeThatFits({0, 0});
        titleLabel_->setFrame(centred(s.width, s.height));
    }
}

void NavigationBar::draw(Painter& painter, const Rect&) {
    // The style changed since the last layout (set after the bar was shown): the items and the
    // title take it before they are painted, right after this.
    if (styledGeneration_ != Appearance::generation()) {
        rebuild();
        // Called directly because a requested layout would come too late for this painting. It
        // also stores the new generation, which keeps the next draw from rebuilding again.
        layoutSubviews();
    }
    const Rect b = bounds();
    // Under the status bar too: up to the superview's top.
    const double above = std::max(0.0, frame().minY());
    // A 44-point bar standing at y = 20 paints from -20 with a height of 64.
    const Rect back(0, -above, b.width(), b.height() + above);
    if (auto img = backgroundImage()) {
        painter.drawImage(*img, back);
    } else {
        painter.fillRect(back, barTintColor().value_or(bar::kBackground));
    }
    auto shadow = shadowImage();
    // Any shadow image replaces the hairline, so an empty one leaves nothing there. Both are drawn
    // just below the bar's bounds and would be lost if the bar clipped its drawing.
    if (shadow) {
        const Size s = shadow->size();
        if (s.width > 0 && s.height > 0) painter.drawImage(*shadow, Rect(0, b.height(), b.width(), s.height));
    } else {
        painter.fillRect(Rect(0, b.height(), b.width(), 0.5), bar::kHairline);
    }
}

}  // namespace kit
