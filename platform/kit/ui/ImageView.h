#pragma once
// Shows an image scaled by the content mode, or cycles through animation
// images on the main loop's clock. Image views take no touches unless told to.
// A wrapped picture (Image::wrap) is shown as it is: nothing is copied.

#include <memory>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/View.h"

namespace kit {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = Rect());
    // Sized to the image.
    explicit ImageView(std::shared_ptr<Image> image);
    ~ImageView() override;

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }

    const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images) { animationImages_ = std::move(images); }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }

    // What is on screen now: the animation frame, the highlighted image, or the image.
    std::shared_ptr<Image> displayedImage() const;

    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& rect) override;

    // Where an image of this size is drawn in bounds for a content mode.
    static Rect imageRect(ContentMode mode, Size imageSize, const Rect& bounds);

private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<Image>> animationImages_;
    double animationDuration_ = 0;
    size_t frame_ = 0;
    std::shared_ptr<Timer> timer_;
};

}  // namespace kit
