/*
 * Stores drawing properties as plain values behind getters and setters. The setters ask for no
 * redraw, and a layer keeps no pointer to its view or parent layer. Sublayers and pictures are
 * held by shared pointer, so a caller that keeps one can go on changing it after handing it over.
 */
#pragma once
// The drawing properties of a view's layer: corner radius and clipping,
// border, shadow, and plain sublayers (a gradient, a picture) painted over the
// view's own content and under its subviews.

#include <memory>
#include <vector>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"

namespace kit {

class Layer {
public:
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }

    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c) { shadowColor_ = c; }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double o) { shadowOpacity_ = o; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double r) { shadowRadius_ = r; }
    // Both conditions must hold. The default colour is black and the default opacity 0, so raising
    // the opacity alone turns the shadow on.
    bool hasShadow() const { return shadowOpacity_ > 0 && !shadowColor_.isClear(); }

    // Used for sublayers: frame in the owner's coordinates, fill, gradient (top to bottom), picture.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& f) { frame_ = f; }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c) { backgroundColor_ = c; }
    const std::vector<Color>& gradientColors() const { return gradientColors_; }
    void setGradientColors(std::vector<Color> colors) { gradientColors_ = std::move(colors); }
    std::shared_ptr<Image> contents() const { return contents_; }
    void setContents(std::shared_ptr<Image> img) { contents_ = std::move(img); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }

    // Gives a reference to the live list, so adding or removing sublayers while iterating over it
    // invalidates the iteration.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    // A null layer or this layer itself is ignored, a layer already in the list moves, and an
    // index past the end appends.
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    // Matches by address alone; a layer not in the list, or null, changes nothing.
    void removeSublayer(const Layer* layer);

private:
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    Color shadowColor_ = Color::black();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    Rect frame_;
    Color backgroundColor_ = Color::clear();
    std::vector<Color> gradientColors_;
    std::shared_ptr<Image> contents_;
    bool hidden_ = false;
    std::vector<std::shared_ptr<Layer>> sublayers_;
};

}  // namespace kit
