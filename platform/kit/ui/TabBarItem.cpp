/*
 * Holds what one tab displays and tells a single listener when it changes. Setters in this file
 * store the new value before calling changed, so a listener that reads the item back sees the new
 * state. Setting an equal value still notifies.
 */
#include "platform/kit/ui/TabBarItem.h"

namespace kit {

TabBarItem::TabBarItem(std::string title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage)
    : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}

void TabBarItem::setTitle(std::string t) {
    title_ = std::move(t);
    changed();
}

void TabBarItem::setImage(std::shared_ptr<Image> i) {
    image_ = std::move(i);
    changed();
}

void TabBarItem::setSelectedImage(std::shared_ptr<Image> i) {
    selectedImage_ = std::move(i);
    changed();
}

void TabBarItem::setImageInsets(EdgeInsets e) {
    imageInsets_ = e;
    changed();
}

void TabBarItem::setBadgeValue(std::optional<std::string> v) {
    badge_ = std::move(v);
    changed();
}

void TabBarItem::setEnabled(bool e) {
    enabled_ = e;
    changed();
}

// Does nothing while no listener is set.
void TabBarItem::changed() {
    if (onChange_) onChange_();
}

}  // namespace kit
