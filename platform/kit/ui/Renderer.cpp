#include "platform/kit/ui/Renderer.h"

#include "platform/kit/graphics/ImageContext.h"
#include <algorithm>
#include <cmath>

#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/View.h"

namespace kit {

namespace {

void paintLayer(Painter& p, const Layer& layer) {
    if (layer.isHidden()) return;
    const Rect f = layer.frame();
    const Path shape = Path::roundedRect(f, layer.cornerRadius());
    p.fillPath(shape, layer.backgroundColor());
    const auto& colors = layer.gradientColors();
    if (colors.size() >= 2) {
        std::vector<GradientStop> stops;
        for (size_t i = 0; i < colors.size(); ++i) stops.push_back({double(i) / double(colors.size() - 1), colors[i]});
        p.fillLinearGradient(shape, {f.midX(), f.minY()}, {f.midX(), f.maxY()}, stops);
    }
    if (auto img = layer.contents()) p.drawImage(*img, f);
    if (!layer.sublayers().empty()) {
        p.save();
        p.translate(f.minX(), f.minY());
        for (const auto& sub : layer.sublayers()) paintLayer(p, *sub);
        p.restore();
    }
    if (layer.borderWidth() > 0)
        p.strokePath(Path::roundedRect(f.insetBy(layer.borderWidth() / 2, layer.borderWidth() / 2), layer.cornerRadius()),
                     layer.borderColor(), layer.borderWidth());
}

// The layered paint in progress on this thread, with the clips of the views painted.
struct LayeredState {
    LayeredPaint* paint = nullptr;
    // Device rectangles of the views that clip what is inside them.
    std::vector<Rect> clips;
    // Clips that are not upright rectangles (rounded or turned): no layer beneath them.
    int oddClips = 0;
};
thread_local LayeredState* g_layered = nullptr;

// The quarter turns of a transform that only scales and turns by quarters (no mirroring).
bool quarterTurnsOf(const AffineTransform& m, int& turns) {
    const double scale = std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
    const double eps = scale * 1e-9;
    auto zero = [eps](double v) { return std::fabs(v) <= eps; };
    if (zero(m.b) && zero(m.c) && m.a > eps && m.d > eps) turns = 0;
    else if (zero(m.a) && zero(m.d) && m.b > eps && m.c < -eps) turns = 1;
    else if (zero(m.b) && zero(m.c) && m.a < -eps && m.d < -eps) turns = 2;
    else if (zero(m.a) && zero(m.d) && m.b < -eps && m.c > eps) turns = 3;
    else return false;
    return true;
}

// Leaves the view's picture to the front end: true when it can be a layer, its place cleared.
bool takePicture(Painter& p, View& v) {
    auto* view = dynamic_cast<ImageView*>(&v);
    if (!view || p.isInLayer() || g_layered->oddClips > 0) return false;
    auto img = view->displayedImage();
    if (!img || !img->isOpaque() || img->isResizable() || img->orientation() != ImageOrientation::Up ||
        img->renderingMode() == ImageRenderingMode::AlwaysTemplate || img->pixelWidth() <= 0 || img->pixelHeight() <= 0)
        return false;
    const Rect r = ImageView::imageRect(view->contentMode(), img->size(), view->bounds()).standardized();
    if (r.isEmpty()) return false;
    const AffineTransform m = p.transform();
    int turns = 0;
    if (!quarterTurnsOf(m, turns)) return false;
    const Rect device = m.apply(r);
    // A clipped picture is painted: the layer would show outside the clip.
    for (const Rect& clip : g_layered->clips)
        if (!clip.contains(device)) return false;
    p.clearRect(r);
    g_layered->paint->pictures.push_back({&v, img, device, turns});
    return true;
}

}  // namespace

Rect Renderer::reachOf(const View& v, const AffineTransform& toTarget) {
    const Layer& l = v.layer();
    Rect r(0, 0, v.bounds().width(), v.bounds().height());
    // A picture may spill out of its view (centred, filling), and a shadow falls beside it.
    if (auto* iv = dynamic_cast<const ImageView*>(&v); iv && iv->displayedImage()) {
        const Rect b = v.bounds();
        r = r.unionWith(ImageView::imageRect(v.contentMode(), iv->displayedImage()->size(), b)
                            .standardized()
                            .offsetBy(-b.minX(), -b.minY()));
    }
    if (l.hasShadow()) {
        const double grow =
            l.shadowRadius() * 2 + std::max(std::fabs(l.shadowOffset().width), std::fabs(l.shadowOffset().height));
        r = r.insetBy(-grow, -grow);
    }
    // Antialiased edges reach a pixel further.
    return toTarget.apply(r).insetBy(-2, -2);
}

void Renderer::paintLayered(Painter& p, View& window, LayeredPaint& paint) {
    LayeredState state;
    state.paint = &paint;
    paint.pictures.clear();
    window.layoutIfNeeded();
    p.save();
    p.clipTo(paint.region);
    p.clearRect(paint.region);
    p.concat(paint.base);
    g_layered = &state;
    if (!window.isHidden() && window.alpha() >= 0.01) paintBox(p, window);
    g_layered = nullptr;
    p.restore();
}

void Renderer::paint(Painter& p, View& v) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    const Rect b = v.bounds();
    p.save();
    // To the frame's box: centre, transform about it, back by half the size.
    p.translate(v.center().x, v.center().y);
    if (!v.transform().isIdentity()) p.concat(v.transform());
    p.translate(-b.width() / 2, -b.height() / 2);
    paintBox(p, v);
    p.restore();
}

void Renderer::paintBox(Painter& p, View& v) {
    const Rect b = v.bounds();
    const Layer& layer = v.layer();
    const Rect box(0, 0, b.width(), b.height());
    const Path shape = Path::roundedRect(box, layer.cornerRadius());
    // A layered paint of a region draws only what reaches into it (subviews may lie outside).
    const bool own = !g_layered || reachOf(v, p.transform()).intersects(g_layered->paint->region);

    // A layer that clips cannot cast a shadow outside itself.
    const bool shadow = own && layer.hasShadow() && !layer.masksToBounds();
    if (shadow) {
        p.beginShadow(layer.shadowColor().withAlpha(layer.shadowColor().a * layer.shadowOpacity()), layer.shadowOffset(),
                      layer.shadowRadius());
    }
    const bool faded = v.alpha() < 1;
    if (faded) p.beginTransparencyLayer(v.alpha());

    if (own) p.fillPath(shape, v.backgroundColor());
    p.save();
    bool clipped = false, oddClip = false;
    if (layer.masksToBounds()) {
        p.clipTo(shape);
        if (g_layered) {
            int turns = 0;
            clipped = layer.cornerRadius() <= 0 && quarterTurnsOf(p.transform(), turns);
            oddClip = !clipped;
            if (clipped) g_layered->clips.push_back(p.transform().apply(box));
            if (oddClip) g_layered->oddClips++;
        }
    }
    p.translate(-b.minX(), -b.minY());
    if (own) {
        if (!g_layered || !takePicture(p, v)) v.draw(p, b);
        v.clearNeedsDisplay();
        if (!layer.sublayers().empty()) {
            for (const auto& sub : layer.sublayers()) paintLayer(p, *sub);
        }
    }
    // Copy: drawing must not change the tree, but a view's draw hook might.
    const auto subviews = v.subviews();
    for (const auto& sub : subviews) paint(p, *sub);
    if (clipped) g_layered->clips.pop_back();
    if (oddClip) g_layered->oddClips--;
    p.restore();

    if (own && layer.borderWidth() > 0) {
        const double w = layer.borderWidth();
        p.strokePath(Path::roundedRect(box.insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius() - w / 2)),
                     layer.borderColor(), w);
    }
    if (faded) p.endTransparencyLayer();
    if (shadow) p.endShadow();
}

std::shared_ptr<Image> Renderer::render(View& view, double scale) {
    if (scale <= 0) scale = Screen::main().scale();
    view.layoutIfNeeded();
    const Rect b = view.bounds();
    ImageContext ctx(b.size, scale);
    // The view's own box at the image's origin: its position and transform are its superview's business.
    if (!view.isHidden() && view.alpha() >= 0.01) paintBox(ctx.painter(), view);
    return ctx.takeImage();
}

std::shared_ptr<Image> Renderer::renderAsShown(View& window, double scale) {
    auto img = render(window, scale);
    const auto o = Application::shared().statusBarOrientation();
    if (!img || o == InterfaceOrientation::Portrait) return img;
    const int w = img->pixelWidth(), h = img->pixelHeight();
    const bool sideways = o != InterfaceOrientation::PortraitUpsideDown;
    const int ow = sideways ? h : w, oh = sideways ? w : h;
    Image::Bytes out(size_t(ow) * size_t(oh) * 4);
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            // The window turns a landscape-right frame a quarter clockwise (its top along the
            // right edge), a landscape-left one a quarter counter-clockwise: undo that turn.
            int sx = x, sy = y;
            if (o == InterfaceOrientation::LandscapeRight) sx = w - 1 - y, sy = x;
            else if (o == InterfaceOrientation::LandscapeLeft) sx = y, sy = h - 1 - x;
            else sx = w - 1 - x, sy = h - 1 - y;
            const Rgba8 p = img->pixel(sx, sy);
            uint8_t* d = &out[(size_t(y) * size_t(ow) + size_t(x)) * 4];
            d[0] = p.r, d[1] = p.g, d[2] = p.b, d[3] = p.a;
        }
    }
    return Image::fromPixels(std::move(out), ow, oh, img->scale());
}

bool Renderer::writePNG(View& view, const std::string& path, double scale) {
    auto img = render(view, scale);
    return img && img->writePNG(path);
}

}  // namespace kit
