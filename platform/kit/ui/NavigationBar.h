#pragma once
// The bar at the top of a navigation stack: the top item's title (or title
// view) centred, its left buttons (or, when it has none, a back button titled
// after the item below) and its right buttons. Style comes from the bar's own
// settings, else from the appearance store (inside the bar's containers). The
// background is painted up to the top of the superview, under the status bar.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/Appearance.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/View.h"

namespace kit {

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    explicit NavigationBar(const Rect& frame = Rect());
    ~NavigationBar() override;

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<NavigationItem> backItem() const;

    // ---- style (unset: the appearance store's, else the default look)
    std::shared_ptr<Image> backgroundImage() const;
    void setBackgroundImage(std::shared_ptr<Image> image) { background_ = std::move(image); setNeedsDisplay(); }
    // An empty (0 x 0) image removes the hairline under the bar.
    std::shared_ptr<Image> shadowImage() const;
    void setShadowImage(std::shared_ptr<Image> image) { shadow_ = std::move(image); setNeedsDisplay(); }
    std::optional<Color> barTintColor() const;
    void setBarTintColor(Color c) { barTint_ = c; setNeedsDisplay(); }
    TextAttributes titleTextAttributes() const;
    void setTitleTextAttributes(TextAttributes a) { titleAttributes_ = std::move(a); setNeedsLayout(); }
    double titleVerticalPositionAdjustment() const;
    void setTitleVerticalPositionAdjustment(double dy) { titleAdjust_ = dy; setNeedsLayout(); }
    // Translucent bars let content extend under them; a background image makes the bar opaque.
    bool isTranslucent() const;
    void setTranslucent(bool t) { translucent_ = t; }
    Color effectiveTintColor() const;

    // ---- what it shows now
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    // The back button, when the top item shows one.
    std::shared_ptr<Button> backButton() const;
    // Sent by the back button.
    void setOnBack(std::function<void()> f) { onBack_ = std::move(f); }

    // Lays out again after an item changed.
    void itemsChanged();
    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& rect) override;

private:
    std::vector<std::string> containers() const;
    void rebuild();
    // Takes the appearance's tint unless the bar was given one of its own.
    void applyTint();
    void tintItemButton(BarButtonItem& item);
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::shared_ptr<Image> background_, shadow_;
    std::optional<Color> barTint_;
    std::optional<TextAttributes> titleAttributes_;
    std::optional<double> titleAdjust_;
    bool translucent_ = true;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> back_;
    std::vector<std::shared_ptr<View>> shown_;  // item views placed now
    std::function<void()> onBack_;
    unsigned long styledGeneration_ = 0;
    std::optional<Color> appliedTint_;
};

}  // namespace kit
