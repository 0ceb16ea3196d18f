#pragma once
// A small menu that opens into a column of buttons: its face (any view) stays
// in place, a tap on it shows the buttons above it (or below), a second tap
// or the choice of a button folds them away again.

#include <memory>
#include <vector>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/View.h"

class BubbleMenuButton;

class BubbleMenuButtonDelegate {
public:
    virtual ~BubbleMenuButtonDelegate() = default;
    virtual void bubbleMenuButtonDidExpand(BubbleMenuButton&) {}
    virtual void bubbleMenuButtonDidCollapse(BubbleMenuButton&) {}
};

class BubbleMenuButton : public kit::View {
public:
    enum class Direction { Up, Down };

    BubbleMenuButton(const kit::Rect& frame, Direction direction);

    std::shared_ptr<kit::View> homeButtonView() const { return home_; }
    void setHomeButtonView(std::shared_ptr<kit::View> view);
    double buttonSpacing() const { return spacing_; }
    void setButtonSpacing(double s) { spacing_ = s; setNeedsLayout(); }
    // Held weakly.
    void setDelegate(std::weak_ptr<BubbleMenuButtonDelegate> d) { delegate_ = std::move(d); }

    void addButtons(const std::vector<std::shared_ptr<kit::Button>>& buttons);
    const std::vector<std::shared_ptr<kit::Button>>& buttons() const { return buttons_; }

    bool isCollapsed() const { return collapsed_; }
    void showButtons();
    void dismissButtons();

    void layoutSubviews() override;
    bool pointInside(kit::Point p) const override;

private:
    Direction direction_;
    double spacing_ = 5;
    bool collapsed_ = true;
    std::shared_ptr<kit::View> home_;
    std::shared_ptr<kit::Control> face_;  // takes the taps over the face
    std::vector<std::shared_ptr<kit::Button>> buttons_;
    std::weak_ptr<BubbleMenuButtonDelegate> delegate_;
};
