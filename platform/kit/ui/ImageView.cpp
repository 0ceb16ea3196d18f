/*
 * Chooses the one picture an image view shows at the moment and paints it into a rectangle worked
 * out from the content mode. displayedImage() makes that choice for both draw() and
 * sizeThatFits(), so measuring and painting agree. The timer does double duty: it advances the
 * frame, and its mere presence means an animation is running.
 */
#include "platform/kit/ui/ImageView.h"

#include <algorithm>

#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Window.h"

namespace kit {

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

// The size is read before the pointer is moved away. A null image leaves the zero frame.
ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect()) {
    if (image) setFrame(Rect(Point{}, image->size()));
    setImage(std::move(image));
}

ImageView::~ImageView() {
    if (timer_) timer_->invalidate();
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
    // A view outside a window has nobody to tell, so only one in a window reports the new picture.
    if (Window* w = window()) w->pictureChanged();
}

void ImageView::startAnimating() {
    // A second start while the timer runs is ignored, which keeps the current frame and avoids
    // leaving a first timer running unowned.
    if (animationImages_.empty() || timer_) return;
    // The phone's default: 1/30 s per frame when no duration is set.
    const double duration = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    frame_ = 0;
    // The duration covers one whole round: 1.5 s over 3 images gives 0.5 s per frame. It is read
    // only here, so a new duration takes effect at the next start.
    timer_ = RunLoop::main().scheduleTimer(duration / double(animationImages_.size()),
                                           weakCallback(*this, [](ImageView& self) {
                                               // The images can be replaced by an empty list while
                                               // the timer runs, and the remainder below would then
                                               // divide by zero.
                                               if (self.animationImages_.empty()) return;
                                               self.frame_ = (self.frame_ + 1) % self.animationImages_.size();
                                           }));
}

void ImageView::stopAnimating() {
    if (timer_) timer_->invalidate();
    // Dropping the timer is what lets startAnimating() work again and sends displayedImage() back
    // to the still images.
    timer_.reset();
    frame_ = 0;
}

std::shared_ptr<Image> ImageView::displayedImage() const {
    // The remainder guards against a shorter list set in mid-animation: frame 4 of a list now
    // holding 3 images shows image 1.
    if (timer_ && !animationImages_.empty()) return animationImages_[frame_ % animationImages_.size()];
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

Size ImageView::sizeThatFits(Size) const {
    auto img = displayedImage();
    return img ? img->size() : Size{0, 0};
}

Rect ImageView::imageRect(ContentMode mode, Size s, const Rect& b) {
    // An image without area would divide by zero in the scales below.
    if (s.width <= 0 || s.height <= 0) return b;
    const double sx = b.width() / s.width, sy = b.height() / s.height;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // The smaller scale fits the whole image inside, the larger one covers the bounds. For
            // a 200x100 image in 100x100 bounds, fit takes 0.5 and gives 100x50 at y 25; fill
            // takes 1 and gives 200x100 at x -50, reaching past both sides.
            const double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const Size d{s.width * k, s.height * k};
            return Rect(b.midX() - d.width / 2, b.midY() - d.height / 2, d.width, d.height);
        }
        default: break;
    }
    // The remaining modes keep the image's own size. Starting from the centre, each changes only
    // the axis it names: a 40x20 image in 100x100 bounds sits at (30, 40), and Bottom moves it to
    // (30, 80).
    double x = b.midX() - s.width / 2, y = b.midY() - s.height / 2;
    switch (mode) {
        case ContentMode::Top: y = b.minY(); break;
        case ContentMode::Bottom: y = b.maxY() - s.height; break;
        case ContentMode::Left: x = b.minX(); break;
        case ContentMode::Right: x = b.maxX() - s.width; break;
        case ContentMode::TopLeft: x = b.minX(), y = b.minY(); break;
        case ContentMode::TopRight: x = b.maxX() - s.width, y = b.minY(); break;
        case ContentMode::BottomLeft: x = b.minX(), y = b.maxY() - s.height; break;
        case ContentMode::BottomRight: x = b.maxX() - s.width, y = b.maxY() - s.height; break;
        default: break;
    }
    return Rect(x, y, s.width, s.height);
}

void ImageView::draw(Painter& painter, const Rect&) {
    auto img = displayedImage();
    if (!img) return;
    // A resizable image always stretches to the bounds, keeping its caps.
    const Rect r = img->isResizable() ? bounds() : imageRect(contentMode(), img->size(), bounds());
    if (img->renderingMode() == ImageRenderingMode::AlwaysTemplate) painter.drawImageMask(*img, r, tintColor());
    else painter.drawImage(*img, r);
}

}  // namespace kit
