#pragma once
// The placeholder a list shows when it has nothing to show: an image over one
// grey line of text (system font 20), centred across its parent at a given
// height. It adds itself to the parent when made and starts hidden; show and
// dismiss only change its visibility.

#include <memory>
#include <string>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"

class NoContentIndicatorView : public kit::View {
public:
    // Frames of the view (in the parent) and of its image view and label.
    struct Layout {
        kit::Rect frame, imageFrame, labelFrame;
    };
    // The view is as wide as the wider of image and label and as high as both
    // plus 10; it and its image and label are centred horizontally, each
    // margin rounded down to a whole point.
    static Layout layoutFor(kit::Size imageSize, kit::Size labelSize, double parentWidth, double verticalPosition);

    // Made, laid out and added to `parentView` at once, hidden.
    static std::shared_ptr<NoContentIndicatorView> create(std::shared_ptr<kit::Image> image, const std::string& text,
                                                          kit::View& parentView, double verticalPosition);

    void show() { setHidden(false); }
    void dismiss() { setHidden(true); }
    bool isShowing() const { return !isHidden(); }

    std::shared_ptr<kit::ImageView> imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<kit::ImageView> imageView) { imageView_ = std::move(imageView); }
    std::shared_ptr<kit::Label> textLabel() const { return textLabel_; }
    void setTextLabel(std::shared_ptr<kit::Label> textLabel) { textLabel_ = std::move(textLabel); }

private:
    NoContentIndicatorView() = default;

    std::shared_ptr<kit::ImageView> imageView_;
    std::shared_ptr<kit::Label> textLabel_;
};
