/*
 * Holds one map per attribute, keyed by the control state's bits, and pushes what the current
 * state selects into a label and an image view. Changes to titles, colours, pictures or state
 * flags end in refresh, which updates both subviews and asks for layout and drawing. The touch
 * handling in Control calls the overridden setHighlighted, so a press takes the same path. The
 * background image has no view of its own: draw looks it up and paints it.
 */
#include "platform/kit/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace kit {

Button::Button(ButtonType type, const Rect& frame)
    : Control(frame),
      type_(type),
      titleLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::system(15));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    // Only the exact combination matches before the fallback: selected|highlighted (5) with no
    // entry goes straight to Normal (0), without trying Selected (4) or Highlighted (1). The
    // pointer leads into the map, so it must not be kept across a change to it.
    auto it = m.find(state);
    if (it == m.end()) it = m.find(ControlState::Normal);
    return it == m.end() ? nullptr : &it->second;
}

void Button::setTitle(const std::string& title, unsigned state) {
    // An empty title is stored like any other, so for its state it hides the normal title instead
    // of falling back to it.
    titles_[state] = title;
    refresh();
}

void Button::setTitleColor(Color color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    // A null image removes the entry, which lets the state fall back to the normal image again.
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    auto it = titles_.find(state);
    if (it == titles_.end()) return std::nullopt;
    return it->second;
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    auto it = titleColors_.find(state);
    if (it == titleColors_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    auto it = images_.find(state);
    return it == images_.end() ? nullptr : it->second;
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    auto it = backgrounds_.find(state);
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::string Button::currentTitle() const {
    const auto* t = lookup(titles_, state());
    return t ? *t : std::string();
}

Color Button::currentTitleColor() const {
    // A colour set for Normal is found for every state without its own, so it also replaces the
    // pressed and disabled colours of a system button below.
    if (const auto* c = lookup(titleColors_, state())) return *c;
    if (type_ == ButtonType::Custom) return Color::white();
    // A system button draws its title in the tint colour, faded while pressed, grey when disabled.
    if (!isEnabled()) return Color::rgb255(170, 170, 170);
    return isHighlighted() ? tintColor().withAlpha(0.2) : tintColor();
}

std::shared_ptr<Image> Button::currentImage() const {
    const auto* i = lookup(images_, state());
    return i ? *i : nullptr;
}

std::shared_ptr<Image> Button::currentBackgroundImage() const {
    const auto* i = lookup(backgrounds_, state());
    return i ? *i : nullptr;
}

void Button::setEnabled(bool e) {
    // The base goes first: refresh reads state(), which must already include the new flag. The two
    // setters below depend on the same order.
    Control::setEnabled(e);
    refresh();
}

void Button::setSelected(bool s) {
    Control::setSelected(s);
    refresh();
}

void Button::setHighlighted(bool h) {
    Control::setHighlighted(h);
    refresh();
}

void Button::setAdjustsImageWhenDisabled(bool a) {
    dimsWhenDisabled_ = a;
    refresh();
}

double Button::pictureAlpha(const std::map<unsigned, std::shared_ptr<Image>>& pictures) const {
    // Needs an entry for the exact state: a button both disabled and selected (6) with a picture
    // only for Disabled (2) shows its normal picture, at half alpha.
    const bool ownDisabled = pictures.count(state()) != 0 && (state() & ControlState::Disabled);
    return !isEnabled() && dimsWhenDisabled_ && !ownDisabled ? 0.5 : 1;
}

void Button::refresh() {
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor());
    imageView_->setImage(currentImage());
    imageView_->setAlpha(pictureAlpha(images_));
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::layoutSubviews() {
    const Rect content = bounds().inset(contentInsets_);
    auto img = currentImage();
    Size imgSize = img ? img->size() : Size{0, 0};
    // A picture larger than the button shrinks to fit it (its shape kept): what shows is what
    // answers the tap.
    const double roomW = std::max(0.0, content.width() - imageInsets_.left - imageInsets_.right);
    const double roomH = std::max(0.0, content.height() - imageInsets_.top - imageInsets_.bottom);
    if (imgSize.width > roomW || imgSize.height > roomH) {
        // The smaller ratio makes both sides fit: a 200x100 picture with 100x40 of room gets
        // min(0.5, 0.4) = 0.4 and becomes 80x40.
        const double k = std::min(roomW / imgSize.width, roomH / imgSize.height);
        imgSize = {imgSize.width * k, imgSize.height * k};
    }
    Size titleSize = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->sizeThatFits({0, 0});
    // The picture takes its width first and the title gets the rest, never below zero. With 100 of
    // content and a picture 20 wide, a title of 120 is cut to 80 when it has no insets.
    titleSize.width = std::max(0.0, std::min(titleSize.width, content.width() - imgSize.width - titleInsets_.left - titleInsets_.right));
    titleSize.height = std::min(titleSize.height, std::max(0.0, content.height() - titleInsets_.top - titleInsets_.bottom));
    const double total = imgSize.width + titleSize.width;

    // The group's left edge, then each element's own inset shift.
    double groupX = content.minX() + (content.width() - total) / 2;
    if (hAlign_ == ContentHorizontalAlignment::Left) groupX = content.minX();
    if (hAlign_ == ContentHorizontalAlignment::Right) groupX = content.maxX() - total;
    auto shiftX = [&](const EdgeInsets& e) {
        switch (hAlign_) {
            case ContentHorizontalAlignment::Left: return e.left;
            case ContentHorizontalAlignment::Right: return -e.right;
            // Fill also lands here, so it shifts like Center; placeY treats a vertical Fill the
            // same way.
            default: return (e.left - e.right) / 2;
        }
    };
    auto placeY = [&](double h, const EdgeInsets& e) {
        switch (vAlign_) {
            case ContentVerticalAlignment::Top: return content.minY() + e.top;
            case ContentVerticalAlignment::Bottom: return content.maxY() - h - e.bottom;
            default: return content.minY() + (content.height() - h) / 2 + (e.top - e.bottom) / 2;
        }
    };
    // Fill stretches only the title of a button without an image; with an image the group stays
    // centred.
    if (hAlign_ == ContentHorizontalAlignment::Fill && !img) {
        titleSize.width = std::max(0.0, content.width() - titleInsets_.left - titleInsets_.right);
        groupX = content.minX();
    }
    imageView_->setFrame(Rect(groupX + shiftX(imageInsets_), placeY(imgSize.height, imageInsets_), imgSize.width, imgSize.height));
    titleLabel_->setFrame(Rect(groupX + imgSize.width + shiftX(titleInsets_), placeY(titleSize.height, titleInsets_),
                               titleSize.width, titleSize.height));
}

Size Button::sizeThatFits(Size) const {
    auto img = currentImage();
    const Size imgSize = img ? img->size() : Size{0, 0};
    const Size titleSize = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->sizeThatFits({0, 0});
    // Takes the picture at its full size, before any shrinking in layoutSubviews, and counts only
    // the content insets, not those of the title or image.
    Size s{imgSize.width + titleSize.width, std::max(imgSize.height, titleSize.height)};
    if (auto bg = currentBackgroundImage()) {
        s.width = std::max(s.width, bg->size().width);
        s.height = std::max(s.height, bg->size().height);
    }
    return {s.width + contentInsets_.left + contentInsets_.right, s.height + contentInsets_.top + contentInsets_.bottom};
}

void Button::draw(Painter& painter, const Rect&) {
    // The alpha is worked out from the background map alone, so the image and the background can
    // dim independently.
    if (auto bg = currentBackgroundImage()) painter.drawImage(*bg, bounds(), pictureAlpha(backgrounds_));
    if (glow_ && isHighlighted()) {
        const Rect b = bounds();
        // At most 20 points, and less on a small button so the circle stays within it: 44x30 gives
        // 15.
        const double r = std::min(20.0, std::min(b.width(), b.height()) / 2);
        painter.fillPath(Path::ellipse(Rect(b.midX() - r, b.midY() - r, 2 * r, 2 * r)), Color::white(1, 0.5));
    }
}

}  // namespace kit
