/*
 * Paints a row of equal slots from a shared list of items and turns a finished touch into a slot
 * index for the owner. A tap does not move the selection here: the owner is told through onSelect_
 * and answers with setSelectedIndex. Items call back when they change, which only marks the bar
 * for redraw, because draw works out frames, colours and images afresh each time. Style getters
 * try the bar's own value first, then the appearance store, then a default.
 */
#include "platform/kit/ui/TabBar.h"

#include <algorithm>

#include "platform/kit/ui/BarColors.h"

namespace kit {

namespace {
const Color kUnselected = Color::rgb255(146, 146, 146);
const Color kBadge = Color::rgb255(255, 59, 48);
constexpr double kImageMax = 30;
constexpr double kImageTop = 5;
constexpr double kBadgeHeight = 18;
}  // namespace

TabBar::TabBar(const Rect& frame) : View(frame) {
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
}

// Items are shared and can outlive the bar, so their callbacks are dropped with it.
TabBar::~TabBar() {
    for (auto& item : items_) item->setOnChange(nullptr);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
    // Null entries go first, since the rest of the class dereferences items without checking.
    std::erase(items, nullptr);
    // Old items are unhooked before new ones are hooked; in the other order an item present in
    // both lists would lose its callback.
    for (auto& item : items_) item->setOnChange(nullptr);
    items_ = std::move(items);
    // The callback holds the bar weakly, so an item never keeps its bar alive.
    std::weak_ptr<View> weak = sharedView();
    for (auto& item : items_) {
        item->setOnChange([weak] {
            if (auto self = weak.lock()) self->setNeedsDisplay();
        });
    }
    // A selection past the end falls back to the first slot: with slot 4 selected and three new
    // items it becomes 0, with no items -1. An earlier -1 stays -1.
    if (selected_ >= static_cast<long>(items_.size())) selected_ = items_.empty() ? -1 : 0;
    setNeedsDisplay();
}

void TabBar::setSelectedIndex(long index) {
    // Anything out of range means no selection, so the items must be set before the index.
    selected_ = index >= 0 && index < static_cast<long>(items_.size()) ? index : -1;
    setNeedsDisplay();
}

std::vector<std::string> TabBar::containers() const { return Appearance::containersOf(*this); }

std::shared_ptr<Image> TabBar::backgroundImage() const {
    if (background_) return background_;
    return Appearance::value<std::shared_ptr<Image>>("TabBar", AppearanceKey::BackgroundImage, containers())
        .value_or(nullptr);
}

std::shared_ptr<Image> TabBar::selectionIndicatorImage() const {
    if (indicator_) return indicator_;
    return Appearance::value<std::shared_ptr<Image>>("TabBar", AppearanceKey::SelectionIndicatorImage, containers())
        .value_or(nullptr);
}

std::shared_ptr<Image> TabBar::shadowImage() const {
    if (shadow_) return shadow_;
    return Appearance::value<std::shared_ptr<Image>>("TabBar", AppearanceKey::ShadowImage, containers())
        .value_or(nullptr);
}

Color TabBar::effectiveTintColor() const {
    if (hasOwnTintColor()) return tintColor();
    return Appearance::value<Color>("TabBar", AppearanceKey::TintColor, containers()).value_or(tintColor());
}

Color TabBar::selectedImageTintColor() const {
    if (selectedTint_) return *selectedTint_;
    return Appearance::value<Color>("TabBar", AppearanceKey::SelectedImageTintColor, containers())
        .value_or(effectiveTintColor());
}

std::optional<Color> TabBar::barTintColor() const {
    if (barTint_) return barTint_;
    return Appearance::value<Color>("TabBar", AppearanceKey::BarTintColor, containers());
}

// A background image from either source makes the bar count as opaque, whatever the flag says.
bool TabBar::isTranslucent() const { return translucent_ && !backgroundImage(); }

// Font and colour are always filled in on return, which lets draw dereference both without a
// check.
TextAttributes TabBar::titleAttributes(bool selected) const {
    const char* key = selected ? AppearanceKey::SelectedTitleTextAttributes : AppearanceKey::TitleTextAttributes;
    TextAttributes a = Appearance::value<TextAttributes>("TabBarItem", key, containers()).value_or(TextAttributes{});
    if (!a.font) a.font = Font::system(10);
    if (!a.color) a.color = selected ? effectiveTintColor() : kUnselected;
    return a;
}

Rect TabBar::itemFrame(size_t index) const {
    const Rect b = bounds();
    if (items_.empty() || index >= items_.size()) return Rect();
    // A 320 wide bar with four items gives 80 wide slots; index 2 starts at 160.
    const double w = b.width() / static_cast<double>(items_.size());
    return Rect(w * static_cast<double>(index), 0, w, b.height());
}

Rect TabBar::imageFrame(size_t index) const {
    if (index >= items_.size()) return Rect();
    const auto& item = items_[index];
    const Rect slot = itemFrame(index);
    auto img = static_cast<long>(index) == selected_ ? item->selectedImage() : item->image();
    // Without an image a 30 x 30 box stands in, so a badge still has something to be placed
    // against.
    Size s = img ? img->size() : Size{kImageMax, kImageMax};
    if (s.width > kImageMax || s.height > kImageMax) {
        // The smaller ratio keeps the proportions: 60 x 40 gives k = 0.5 and a 30 x 20 result.
        // Smaller images are not enlarged.
        const double k = std::min(kImageMax / s.width, kImageMax / s.height);
        s = {s.width * k, s.height * k};
    }
    // With no title the image is centred vertically in the slot; otherwise it sits at a fixed top
    // to leave room for the text.
    const double y = item->title().empty() ? (slot.height() - s.height) / 2 : kImageTop;
    Rect r(slot.midX() - s.width / 2, y, s.width, s.height);
    const EdgeInsets e = item->imageInsets();
    // Opposite insets move the image without resizing it: top 6 and bottom -6 shift it down by 6.
    return Rect(r.minX() + e.left, r.minY() + e.top, r.width() - e.left - e.right, r.height() - e.top - e.bottom);
}

std::optional<Rect> TabBar::badgeFrame(size_t index) const {
    if (index >= items_.size() || !items_[index]->badgeValue()) return std::nullopt;
    const std::string& text = *items_[index]->badgeValue();
    // The width never drops below the height, so short text gets a circle; text 20 wide gets a
    // badge of 30.
    const double w = std::max(kBadgeHeight, Font::system(13).measure(text).width + 10);
    const Rect img = imageFrame(index);
    return Rect(img.midX() + 5, 2, w, kBadgeHeight);
}

long TabBar::indexAt(Point p) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (itemFrame(i).contains(p)) return static_cast<long>(i);
    return -1;
}

void TabBar::touchesBegan(const Touches&) {}

void TabBar::touchesEnded(const Touches& touches) {
    if (touches.empty()) return;
    // The slot is taken from where the touch ends, not where it began. A touch that ends outside
    // the slots gives -1 and is ignored.
    const long i = indexAt(touches.front()->locationInView(this));
    if (i < 0 || !items_[static_cast<size_t>(i)]->isEnabled()) return;
    if (onSelect_) onSelect_(static_cast<size_t>(i));
}

void TabBar::draw(Painter& painter, const Rect&) {
    const Rect b = bounds();
    if (auto img = backgroundImage()) painter.drawImage(*img, b);
    else painter.fillRect(b, barTintColor().value_or(bar::kBackground));
    if (auto shadow = shadowImage()) {
        const Size s = shadow->size();
        // The shadow is drawn at a negative y, above the bar's top edge and outside its bounds.
        if (s.width > 0 && s.height > 0) painter.drawImage(*shadow, Rect(0, -s.height, b.width(), s.height));
    } else {
        painter.fillRect(Rect(0, -0.5, b.width(), 0.5), bar::kHairline);
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        const bool selected = static_cast<long>(i) == selected_;
        const Rect slot = itemFrame(i);
        // The indicator goes down before the image and title so that it stays behind them.
        if (selected)
            if (auto indicator = selectionIndicatorImage()) painter.drawImage(*indicator, slot);
        auto img = selected ? item->selectedImage() : item->image();
        if (img) {
            const Rect r = imageFrame(i);
            if (img->renderingMode() == ImageRenderingMode::AlwaysOriginal) painter.drawImage(*img, r);
            else painter.drawImageMask(*img, r, selected ? selectedImageTintColor() : kUnselected);
        }
        if (!item->title().empty()) {
            const TextAttributes a = titleAttributes(selected);
            TextStyle style;
            style.font = *a.font;
            style.color = item->isEnabled() ? *a.color : a.color->withAlpha(0.4);
            style.alignment = TextAlignment::Center;
            const double lh = style.font.lineHeight();
            painter.drawText(item->title(), Rect(slot.minX(), slot.maxY() - lh - 2, slot.width(), lh), style);
        }
        // Drawn last in the slot, so the badge lies over the image.
        if (auto badge = badgeFrame(i)) {
            painter.fillPath(Path::roundedRect(*badge, kBadgeHeight / 2), kBadge);
            TextStyle style;
            style.font = Font::system(13);
            style.color = Color::white();
            style.alignment = TextAlignment::Center;
            painter.drawText(*item->badgeValue(), *badge, style, true);
        }
    }
}

}  // namespace kit
