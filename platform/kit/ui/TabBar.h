#pragma once
// The bar of tabs at the bottom of a tab bar controller: one slot per item,
// equal widths; the image (the selected image on the selected slot) above
// the title, a badge at the image's top right. A tap on an enabled slot asks
// the owner to select it. Style comes from the bar's own settings, else the
// appearance store. Images are tinted unless they ask for their own colours.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/Appearance.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/View.h"

namespace kit {

class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    explicit TabBar(const Rect& frame = Rect());
    ~TabBar() override;

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    // -1: none.
    long selectedIndex() const { return selected_; }
    void setSelectedIndex(long index);

    std::shared_ptr<Image> backgroundImage() const;
    void setBackgroundImage(std::shared_ptr<Image> i) { background_ = std::move(i); setNeedsDisplay(); }
    std::shared_ptr<Image> selectionIndicatorImage() const;
    void setSelectionIndicatorImage(std::shared_ptr<Image> i) { indicator_ = std::move(i); setNeedsDisplay(); }
    std::shared_ptr<Image> shadowImage() const;
    void setShadowImage(std::shared_ptr<Image> i) { shadow_ = std::move(i); setNeedsDisplay(); }
    Color selectedImageTintColor() const;
    void setSelectedImageTintColor(Color c) { selectedTint_ = c; setNeedsDisplay(); }
    std::optional<Color> barTintColor() const;
    void setBarTintColor(Color c) { barTint_ = c; setNeedsDisplay(); }
    bool isTranslucent() const;
    void setTranslucent(bool t) { translucent_ = t; }
    Color effectiveTintColor() const;

    // In the bar's coordinates.
    Rect itemFrame(size_t index) const;
    Rect imageFrame(size_t index) const;
    // None when the item has no badge.
    std::optional<Rect> badgeFrame(size_t index) const;
    // Title attributes of an item for the normal or the selected look.
    TextAttributes titleAttributes(bool selected) const;

    void setOnSelect(std::function<void(size_t)> f) { onSelect_ = std::move(f); }
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches&) override {}
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches&) override {}
    void draw(Painter& painter, const Rect& rect) override;

private:
    std::vector<std::string> containers() const;
    long indexAt(Point p) const;
    std::vector<std::shared_ptr<TabBarItem>> items_;
    long selected_ = -1;
    std::shared_ptr<Image> background_, indicator_, shadow_;
    std::optional<Color> selectedTint_, barTint_;
    bool translucent_ = true;
    std::function<void(size_t)> onSelect_;
};

}  // namespace kit
