/*
 * Measures a text and an optional image, works out three frames from the sizes alone, and attaches
 * the finished view to its parent. The layout step touches no views, so it can be called by itself
 * with plain numbers.
 */
#include "app/base/NoContentIndicatorView.h"

#include <cmath>

namespace {

// Half the room left, in single precision and rounded down to a whole point.
double halfMargin(double outer, double inner) { return std::floor(float(outer - inner) * 0.5f); }

}  // namespace

NoContentIndicatorView::Layout NoContentIndicatorView::layoutFor(kit::Size imageSize, kit::Size labelSize,
                                                                 double parentWidth, double verticalPosition) {
    const double width = labelSize.width > imageSize.width ? labelSize.width : imageSize.width;
    const double height = imageSize.height + labelSize.height + 10;
    Layout layout;
    layout.frame = kit::Rect(halfMargin(parentWidth, width), verticalPosition, width, height);
    layout.imageFrame = kit::Rect(halfMargin(width, imageSize.width), 0, imageSize.width, imageSize.height);
    layout.labelFrame = kit::Rect(halfMargin(width, labelSize.width), imageSize.height, labelSize.width,
                                  labelSize.height);
    return layout;
}

std::shared_ptr<NoContentIndicatorView> NoContentIndicatorView::create(std::shared_ptr<kit::Image> image,
                                                                       const std::string& text,
                                                                       kit::View& parentView,
                                                                       double verticalPosition) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<NoContentIndicatorView> view(new NoContentIndicatorView());
    view->setBackgroundColor(kit::Color::clear());

    view->textLabel_ = std::make_shared<kit::Label>();
    view->textLabel_->setTextColor(kit::Color::gray());
    view->textLabel_->setFont(kit::Font::system(20));
    view->textLabel_->setBackgroundColor(kit::Color::clear());
    view->textLabel_->setText(text);
    // Must follow the font and the text, because the fitted size feeds the layout below.
    view->textLabel_->sizeToFit();

    // Read before the image is moved away on the next line; without an image the size is zero and
    // the label moves up to y = 0.
    const kit::Size imageSize = image ? image->size() : kit::Size{};
    view->imageView_ = std::make_shared<kit::ImageView>(std::move(image));

    const Layout layout = layoutFor(imageSize, view->textLabel_->frame().size, parentView.bounds().width(),
                                    verticalPosition);
    view->setFrame(layout.frame);
    view->imageView_->setFrame(layout.imageFrame);
    view->textLabel_->setFrame(layout.labelFrame);
    view->addSubview(view->imageView_);
    view->addSubview(view->textLabel_);
    parentView.addSubview(view);
    view->setHidden(true);
    return view;
}
