/*
 * Builds a rounded image view with a caption label laid inside it, and passes a remark and an
 * image on to those two views. The subviews are sized once, from the frame given at construction.
 */
#include "VyrSDK/MessagingService/UI/groups/EMRemarkImageView.h"

#include "platform/kit/graphics/Font.h"

EMRemarkImageView::EMRemarkImageView(const kit::Rect& frame) : kit::View(frame) {
    const double w = frame.width(), h = frame.height();
    const double p = h / 6;
    imageView_ = std::make_shared<kit::ImageView>(kit::Rect(p / 2, p, w - p, h - p));
    imageView_->setClipsToBounds(true);
    imageView_->layer().setCornerRadius(5);
    addSubview(imageView_);

    const double iw = imageView_->bounds().width(), ih = imageView_->bounds().height();
    // Placed in the image view's own coordinates: for a 60 x 60 frame the image is 50 x 50 and the
    // band starts at about y = 33.3.
    remarkLabel_ = std::make_shared<kit::Label>(kit::Rect(0, ih - ih / 3, iw, ih / 3));
    remarkLabel_->setAutoresizesSubviews(true);
    remarkLabel_->setClipsToBounds(true);
    remarkLabel_->setNumberOfLines(0);
    remarkLabel_->setTextAlignment(kit::TextAlignment::Center);
    remarkLabel_->setFont(kit::Font::system(10));
    remarkLabel_->setBackgroundColor(kit::Color::white(0.3, 0.5));
    remarkLabel_->setTextColor(kit::Color::white());
    imageView_->addSubview(remarkLabel_);
}

void EMRemarkImageView::setRemark(const std::string& remark) {
    remark_ = remark;
    remarkLabel_->setText(remark);
}

void EMRemarkImageView::setImage(std::shared_ptr<kit::Image> image) {
    image_ = std::move(image);
    imageView_->setImage(image_);
}
