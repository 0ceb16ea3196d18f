#pragma once
// A row of page dots drawn from two images: every dot shows the normal image,
// a marker of the highlighted image lies over the current one and slides to
// the next current one. Dot i sits at i x (side + gap), tagged 100 + i; a tap
// on a dot tells the delegate its index.

#include <memory>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/ImageView.h"

class ColorPageControlDelegate {
public:
    virtual ~ColorPageControlDelegate() = default;
    virtual void pageControlDidStopAtIndex(long /*index*/) {}
};

class ColorPageControl : public kit::View {
public:
    static constexpr int kDotTagBase = 100;
    static constexpr double kMarkerDuration = 0.3;

    ColorPageControl(const kit::Rect& frame, std::shared_ptr<kit::Image> normalImage,
                     std::shared_ptr<kit::Image> highlightedImage, long dotsNumber, long sideLength, long dotsGap);

    void setCurrentPage(long page);
    void dotsDidTouched(kit::GestureRecognizer& tap);

    const std::shared_ptr<kit::Image>& normalDotImage() const { return normalDotImage_; }
    const std::shared_ptr<kit::Image>& highlightedDotImage() const { return highlightedDotImage_; }
    long pageNumbers() const { return pageNumbers_; }
    float dotsSize() const { return dotsSize_; }
    long dotsGap() const { return dotsGap_; }
    const std::shared_ptr<kit::ImageView>& highlightedDotImageView() const { return highlightedDotImageView_; }
    const std::vector<std::shared_ptr<kit::View>>& dotsArray() const { return dotsArray_; }
    // Not owned.
    ColorPageControlDelegate* delegate() const { return delegate_; }
    void setDelegate(ColorPageControlDelegate* d) { delegate_ = d; }

private:
    std::shared_ptr<kit::Image> normalDotImage_, highlightedDotImage_;
    long pageNumbers_;
    float dotsSize_;
    long dotsGap_;
    std::shared_ptr<kit::ImageView> highlightedDotImageView_;
    std::vector<std::shared_ptr<kit::View>> dotsArray_;  // left empty, as it always was
    ColorPageControlDelegate* delegate_ = nullptr;
};
