/*
 * Builds a fixed row of dot views once, then shows a page change by animating one marker view over
 * them. A tap travels from the dot's recognizer to dotsDidTouched and on to the delegate as an
 * index. The marker moves only when setCurrentPage is called, so the owner has to answer the tap
 * if the marker is to follow it.
 */
#include "app/base/ColorPageControl.h"

#include "platform/kit/ui/GestureRecognizer.h"

ColorPageControl::ColorPageControl(const kit::Rect& frame, std::shared_ptr<kit::Image> normalImage,
                                   std::shared_ptr<kit::Image> highlightedImage, long dotsNumber, long sideLength,
                                   long dotsGap)
    : kit::View(frame),
      normalDotImage_(std::move(normalImage)),
      highlightedDotImage_(std::move(highlightedImage)),
      pageNumbers_(dotsNumber),
      dotsSize_(float(sideLength)),
      dotsGap_(dotsGap) {
    setUserInteractionEnabled(true);
    highlightedDotImageView_ = std::make_shared<kit::ImageView>(highlightedDotImage_);
    highlightedDotImageView_->setFrame(kit::Rect(0, 0, dotsSize_, dotsSize_));
    for (long i = 0; i < pageNumbers_; ++i) {
        auto dot = std::make_shared<kit::ImageView>(normalDotImage_);
        // With side 8 and gap 8, dot 2 starts at 2 x (8 + 8) = 32.
        dot->setFrame(kit::Rect(double(i) * (dotsSize_ + double(dotsGap_)), 0, dotsSize_, dotsSize_));
        dot->setTag(kDotTagBase + int(i));
        dot->setUserInteractionEnabled(true);
        // Built before the control is held by anyone: the action finds it through the dot.
        dot->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([](kit::GestureRecognizer& tap) {
            auto* v = tap.view();
            if (auto* control = v ? dynamic_cast<ColorPageControl*>(v->superviewPtr()) : nullptr)
                control->dotsDidTouched(tap);
        }));
        addSubview(dot);
    }
    // Added last so that it lies above the dots.
    addSubview(highlightedDotImageView_);
}

void ColorPageControl::setCurrentPage(long page) {
    if (!normalDotImage_ && !highlightedDotImage_) return;
    const kit::Rect to(double(page) * (dotsSize_ + double(dotsGap_)), 0, dotsSize_, dotsSize_);
    // The block holds the marker itself, so it does not depend on the control staying alive.
    auto marker = highlightedDotImageView_;
    kit::View::animate(float(kMarkerDuration), 0, kit::AnimationCurve::EaseIn, [marker, to] { marker->setFrame(to); });
}

void ColorPageControl::dotsDidTouched(kit::GestureRecognizer& tap) {
    if (delegate_ && tap.view()) delegate_->pageControlDidStopAtIndex(tap.view()->tag() - kDotTagBase);
}
