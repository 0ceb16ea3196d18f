#include "platform/kit/ui/Renderer.h"

#include "platform/kit/graphics/ImageContext.h"
#include "platform/kit/ui/Application.h"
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

}  // namespace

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

    // A layer that clips cannot cast a shadow outside itself.
    const bool shadow = layer.hasShadow() && !layer.masksToBounds();
    if (shadow) {
        p.beginShadow(layer.shadowColor().withAlpha(layer.shadowColor().a * layer.shadowOpacity()), layer.shadowOffset(),
                      layer.shadowRadius());
    }
    const bool faded = v.alpha() < 1;
    if (faded) p.beginTransparencyLayer(v.alpha());

    p.fillPath(shape, v.backgroundColor());
    p.save();
    if (layer.masksToBounds()) p.clipTo(shape);
    p.translate(-b.minX(), -b.minY());
    v.draw(p, b);
    v.clearNeedsDisplay();
    if (!layer.sublayers().empty()) {
        for (const auto& sub : layer.sublayers()) paintLayer(p, *sub);
    }
    // Copy: drawing must not change the tree, but a view's draw hook might.
    const auto subviews = v.subviews();
    for (const auto& sub : subviews) paint(p, *sub);
    p.restore();

    if (layer.borderWidth() > 0) {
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
    return ctx.makeImage();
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
