#pragma once
// What a tab bar shows for one controller: a title, an image and a selected
// image, image insets and a badge (absent: none).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"

namespace kit {

class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage = nullptr);

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> i);
    // The image itself when none was set.
    std::shared_ptr<Image> selectedImage() const { return selectedImage_ ? selectedImage_ : image_; }
    void setSelectedImage(std::shared_ptr<Image> i);
    EdgeInsets imageInsets() const { return imageInsets_; }
    void setImageInsets(EdgeInsets e);
    // badgeValue: nullopt removes the badge; an empty text still shows an (empty) badge.
    const std::optional<std::string>& badgeValue() const { return badge_; }
    void setBadgeValue(std::optional<std::string> v);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // The tab bar showing the item listens here.
    void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }

private:
    void changed();
    std::string title_;
    std::shared_ptr<Image> image_, selectedImage_;
    EdgeInsets imageInsets_;
    std::optional<std::string> badge_;
    bool enabled_ = true;
    int tag_ = 0;
    std::function<void()> onChange_;
};

}  // namespace kit
