#pragma once
// A progress overlay: covers the view it is added to and shows, in a dark
// rounded box, a spinner above a label (the default), the label alone, or a
// custom view above the label. The box sits in the middle of the overlay,
// moved down by yOffset, with `margin` points around its content; the overlay
// may dim what it covers.
//
// While shown, an overlay that takes user interaction (the default) keeps
// touches from the views under it; one that does not lets them through.
// Showing and hiding set the alpha at once; an animated hide finishes (and, when
// asked, leaves its superview) after the fade on the main loop's clock. A
// delayed hide runs on the main loop's clock too and is dropped by a new show.
// A hint is a text-only overlay that lets touches through, hides itself after
// a time and leaves its view. Main thread only.

#include <memory>
#include <string>

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/View.h"

namespace kit {

class ActivityIndicatorView;
class Label;

enum class ProgressOverlayMode { Indeterminate, Text, CustomView };

class ProgressOverlay : public View {
public:
    static constexpr double kFadeDuration = 0.3;

    explicit ProgressOverlay(const Rect& frame = Rect());
    // Sized to the view's bounds (not added to it).
    explicit ProgressOverlay(const View& view);
    ~ProgressOverlay() override;

    // Made for the view, added to it and shown.
    static std::shared_ptr<ProgressOverlay> showAddedTo(View& view, bool animated);
    // A hint with the text on the view (nullptr: the key window), hidden animated after `seconds`.
    // nullptr when there is no view to show it on.
    static std::shared_ptr<ProgressOverlay> showHint(View* view, const std::string& text, double seconds = 2.0);

    ProgressOverlayMode mode() const { return mode_; }
    void setMode(ProgressOverlayMode m);
    const std::string& labelText() const;
    void setLabelText(std::string text);
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v);
    double margin() const { return margin_; }
    void setMargin(double m) { margin_ = m; setNeedsLayout(); }
    double yOffset() const { return yOffset_; }
    void setYOffset(double y) { yOffset_ = y; setNeedsLayout(); }
    bool dimBackground() const { return dim_; }
    void setDimBackground(bool d);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool r) { removeOnHide_ = r; }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    // Shown and not hidden since.
    bool isShowing() const { return showing_; }

    // The box, in the overlay's coordinates.
    Rect boxFrame() const;
    std::shared_ptr<Label> label() const { return label_; }

    void layoutSubviews() override;

private:
    void finishHide();

    ProgressOverlayMode mode_ = ProgressOverlayMode::Indeterminate;
    std::shared_ptr<View> box_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<View> customView_;
    double margin_ = 20;
    double yOffset_ = 0;
    bool dim_ = false;
    bool removeOnHide_ = false;
    bool showing_ = false;
    unsigned generation_ = 0;  // a finishing hide checks no show came after it
    CancelToken delayedHide_;
};

}  // namespace kit
