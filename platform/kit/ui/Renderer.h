#pragma once
// Paints a view tree into an image: backgrounds, corner radius and clipping,
// borders, shadows, alpha, transforms, sublayers, each view's own drawing and
// its subviews in order. Layout runs first. Hidden views and views with alpha
// under 0.01 are skipped, as on the phone.

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/graphics/Painter.h"

namespace kit {

class View;

// A picture an image view shows that a front end composites as a layer of its own (a texture
// drawn by the display) instead of having it painted: opaque pictures (video) of image views
// drawn upright or turned by quarter turns, outside transparency layers and rounded clips.
struct PictureLayer {
    const View* view = nullptr;
    std::shared_ptr<Image> image;
    // Where the picture goes, in the target's pixels.
    Rect rect;
    // Quarter turns clockwise the picture is shown with (0 to 3).
    int quarterTurns = 0;
};

// One layered paint of a window (see Renderer::paintLayered).
struct LayeredPaint {
    // Window points to the target's pixels (the turn of the screen and the zoom).
    AffineTransform base;
    // The target's pixels to paint (a finite rectangle); the rest is left as it is. Views wholly
    // outside it are not drawn.
    Rect region;
    // Filled: the pictures left to the front end, in painting order.
    std::vector<PictureLayer> pictures;
};

class Renderer {
public:
    // The view (a window, or any view at its own origin) at the given scale; scale 0 means
    // the main screen's.
    static std::shared_ptr<Image> render(View& view, double scale = 1);
    static bool writePNG(View& view, const std::string& path, double scale = 1);
    // A window's picture the way a person holding the phone sees it: turned upright for the
    // status bar's orientation, so a landscape screen comes out wide. (render() keeps the
    // screen's own portrait pixels, as the phone's display has them.)
    static std::shared_ptr<Image> renderAsShown(View& window, double scale = 1);
    // A window for a front end that composites pictures itself: paints the window into the
    // painter (at the target's pixels) through `paint.base`, only inside `paint.region`, which
    // is cleared first. Each picture that can be a layer (see PictureLayer) leaves a transparent
    // hole where it goes and is reported instead of drawn: the front end draws it below the
    // painted image, so views above the picture still cover it. Anything else paints as
    // render() does.
    static void paintLayered(Painter& painter, View& window, LayeredPaint& paint);
    // What a view's own drawing may touch (its box, its picture, border and shadow), in the
    // target's pixels, when `toTarget` maps its box (0, 0, width, height) there.
    static Rect reachOf(const View& view, const AffineTransform& toTarget);
    // Paints the view with the painter positioned in its superview's coordinates.
    static void paint(Painter& painter, View& view);

private:
    // Paints the view with the painter at the top-left of its untransformed box.
    static void paintBox(Painter& painter, View& view);
};

}  // namespace kit
