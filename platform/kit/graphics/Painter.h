#pragma once
// Draws into a Cairo context in points with the top-left origin of views.
//
// The painter keeps a state stack (save/restore) of transform and clip. Alpha
// and shadows apply to everything drawn between begin/end pairs; a begin saves
// the state and its end restores it, so pairs nest with save/restore. A
// painter does not own the Cairo context.

#include <string>
#include <vector>

#include "platform/kit/graphics/Color.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/graphics/Path.h"
#include "platform/kit/graphics/TextLayout.h"

typedef struct _cairo cairo_t;

namespace kit {

struct GradientStop {
    double offset;  // 0..1
    Color color;
};

class Painter {
public:
    explicit Painter(cairo_t* cr) : cr_(cr) {}
    cairo_t* context() const { return cr_; }

    void save();
    void restore();

    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    // User space to device pixels.
    AffineTransform transform() const;

    void clipTo(const Rect& r);
    void clipTo(const Path& path);
    // The clip in user space (an empty rect when nothing can be drawn).
    Rect clipBounds() const;

    // Everything drawn until endTransparencyLayer is composited once with this alpha.
    void beginTransparencyLayer(double alpha);
    void endTransparencyLayer();
    // Everything drawn until endShadow casts a blurred shadow of its own shape.
    void beginShadow(Color color, Size offset, double blurRadius);
    void endShadow();
    // Inside a transparency layer or a shadow: what is drawn now is composited later.
    bool isInLayer() const { return !layers_.empty(); }

    void fillRect(const Rect& r, Color c);
    // Makes the rectangle transparent, whatever was drawn there (a hole another layer shows through).
    void clearRect(const Rect& r);
    void strokeRect(const Rect& r, Color c, double lineWidth);
    void fillPath(const Path& path, Color c);
    void strokePath(const Path& path, Color c, double lineWidth);
    // A linear gradient over the path's area, from `from` to `to` in user space.
    void fillLinearGradient(const Path& path, Point from, Point to, const std::vector<GradientStop>& stops);

    // The image as displayed (orientation honoured) scaled into rect; a resizable image keeps its
    // caps and stretches the middle (nine-slice).
    void drawImage(const Image& image, const Rect& rect, double alpha = 1);
    // The image's pixels as stored, ignoring orientation and caps (CGContextDrawImage).
    void drawBitmap(const Image& image, const Rect& rect, double alpha = 1);
    // Tints the image's alpha mask with a colour (template rendering).
    void drawImageMask(const Image& image, const Rect& rect, Color c);

    // Text laid out in rect.width, clipped to rect.height, vertically centred when `centreVertically`
    // (as a label draws). Returns the size of the drawn text.
    Size drawText(const std::string& text, const Rect& rect, const TextStyle& style, bool centreVertically = false,
                  const std::vector<TextRun>& runs = {});

private:
    void setSource(Color c);
    void addPath(const Path& path);
    void drawStretched(const Image& image, const Rect& src, const Rect& dst, double alpha);
    // Draws the picture's kept resampled copy where the current matrix puts it; false when it cannot.
    bool drawScaledCopy(const Image& image, const Rect& src, double alpha);
    // Moves the inner edges of a nine-slice grid (x and y, outer edges first and last) onto
    // whole device pixels.
    void snapInnerEdges(double (&xs)[4], double (&ys)[4]) const;
    cairo_t* cr_;
    void endLayer();
    struct Layer {
        bool shadow;
        double alpha;
        Color color;
        Size offset;
        double blur;
    };
    std::vector<Layer> layers_;
};

}  // namespace kit
