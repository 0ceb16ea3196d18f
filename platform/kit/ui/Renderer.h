#pragma once
// Paints a view tree into an image: backgrounds, corner radius and clipping,
// borders, shadows, alpha, transforms, sublayers, each view's own drawing and
// its subviews in order. Layout runs first. Hidden views and views with alpha
// under 0.01 are skipped, as on the phone.

#include <memory>
#include <string>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/graphics/Painter.h"

namespace kit {

class View;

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
    // Paints the view with the painter positioned in its superview's coordinates.
    static void paint(Painter& painter, View& view);

private:
    // Paints the view with the painter at the top-left of its untransformed box.
    static void paintBox(Painter& painter, View& view);
};

}  // namespace kit
