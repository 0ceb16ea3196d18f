#pragma once
// Pull-to-refresh: a drop that sits above the top of a scroll view's content
// and stretches as the content is pulled down. Letting go after pulling past
// kTriggerDistance starts a refresh: the control keeps itself in view (the
// scroll view's top inset grows by its height), reports the start to its
// delegate and sends value-changed. endRefreshing gives the space back.
//
// The owner of the scroll view feeds it the scroll view's did-scroll and
// did-end-dragging events; both are harmless when repeated.

#include <memory>

#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/ScrollView.h"

namespace kit {

class RefreshControl;

class RefreshControlDelegate {
public:
    virtual ~RefreshControlDelegate() = default;
    virtual void refreshControlDidStartRefreshing(RefreshControl&) {}
};

class RefreshControl : public Control {
public:
    static constexpr double kHeight = 44;
    static constexpr double kTriggerDistance = 60;

    RefreshControl();

    RefreshControlDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<RefreshControlDelegate> d) { delegate_ = std::move(d); }

    // ---- look
    Color dropColor() const { return dropColor_; }
    void setDropColor(Color c) { dropColor_ = c; setNeedsDisplay(); }
    Color outlineColor() const { return outlineColor_; }
    void setOutlineColor(Color c) { outlineColor_ = c; setNeedsDisplay(); }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; setNeedsDisplay(); }
    double shadowBlur() const { return shadowBlur_; }
    void setShadowBlur(double b) { shadowBlur_ = b; setNeedsDisplay(); }
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c) { shadowColor_ = c; setNeedsDisplay(); }
    // Space kept above the control (0: right at the content's top).
    double topInset() const { return topInset_; }
    void setTopInset(double t) { topInset_ = t; setNeedsLayout(); }
    // Whether the drop vanishes while the content springs back, rather than shrinking.
    bool hidesDropOnSpringBack() const { return hidesDrop_; }
    void setHidesDropOnSpringBack(bool h) { hidesDrop_ = h; }

    // ---- state
    bool isRefreshing() const { return refreshing_; }
    // How far the content is pulled below its top now (0 when not pulled).
    double pullDistance() const { return pull_; }
    // Starts a refresh from code. With `expanded` the control takes its place above the content
    // (scrolling it into view) as if pulled; either way the delegate hears of the start.
    void beginRefreshing(bool expanded = true);
    void endRefreshing();

    // ---- fed by the scroll view's owner
    void scrollViewDidScroll();
    void scrollViewDidEndDragging();

    void didMoveToSuperview() override;
    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& rect) override;

private:
    ScrollView* scrollView() const;
    void start();
    std::weak_ptr<RefreshControlDelegate> delegate_;
    Color dropColor_ = Color::gray();
    Color outlineColor_ = Color::gray();
    double lineWidth_ = 1;
    double shadowBlur_ = 4;
    Color shadowColor_ = Color::gray();
    double topInset_ = 0;
    bool hidesDrop_ = true;
    bool refreshing_ = false;
    bool insetAdded_ = false;
    double pull_ = 0;
};

}  // namespace kit
