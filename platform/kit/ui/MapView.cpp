/*
 * Shows a map as a window onto the Mercator plane, fixed by two values: center_ and scale_, the
 * width of the whole world in points. Region setters, drags, pinches and the wheel change these
 * and end in regionChanged(), which asks for layout and drawing and tells the delegate. Layout
 * then places the annotation views and draw() paints the graticule and place names, both through
 * convertCoordinate(). Each annotation on the map has one view in views_; removed views wait in
 * reusable_ under their identifier.
 */
#include "platform/kit/ui/MapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/graphics/TextLayout.h"
#include "platform/kit/ui/Animation.h"

namespace kit {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMetresPerDegreeLatitude = 111319.49;
constexpr double kTapSlop = 8;
constexpr double kWheelStep = 40;  // wheel points for one doubling of the scale (per the sign)

// The Mercator plane: x from 0 (180 W) to 1 (180 E), y from 0 (north) to 1 (south).
double PlaneX(double longitude) { return (longitude + 180) / 360; }
// tan and 1/cos grow without bound at the poles, so the latitude is clamped first. The equator
// gives log(1) = 0 and so y = 0.5.
double PlaneY(double latitude) {
    const double phi = std::clamp(latitude, -MapView::kMaxLatitude, MapView::kMaxLatitude) * kPi / 180;
    return (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / kPi) / 2;
}
double Longitude(double x) { return x * 360 - 180; }
double Latitude(double y) { return std::atan(std::sinh(kPi * (1 - 2 * y))) * 180 / kPi; }

// The graticule's step in degrees: the finest whose lines stand at least `minPoints` apart.
double GridStep(double pointsPerDegree, double minPoints) {
    // Ascending order matters, as the first step that is wide enough wins. At 100 points per
    // degree and a minimum of 70, 0.5 gives 50 and fails, so 1 is chosen.
    static const double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30};
    for (double s : steps)
        if (s * pointsPerDegree >= minPoints) return s;
    return 30;
}

std::string DegreeText(double value, double step, char positive, char negative) {
    int decimals = 0;
    // Counts the decimals the step needs: 0.05 becomes 0.5, then 5, so two. Comparing with 0.999
    // rather than 1 absorbs rounding when repeated multiplication lands just below 1.
    for (double s = step; s < 0.999 && decimals < 3; s *= 10) ++decimals;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f°%c", decimals, std::fabs(value), value < 0 ? negative : positive);
    return buffer;
}

}  // namespace

MapRegion MapRegionMakeWithDistance(MapCoordinate center, double latitudinalMeters, double longitudinalMeters) {
    // Degrees of longitude shrink with the cosine of the latitude: at 60 degrees it is 0.5, so
    // 111319.49 metres span 2 degrees. The floor keeps the division finite at the poles.
    const double cosLat = std::max(std::cos(center.latitude * kPi / 180), 1e-6);
    return {center, {latitudinalMeters / kMetresPerDegreeLatitude, longitudinalMeters / (kMetresPerDegreeLatitude * cosLat)}};
}

// ---- annotation views

MapAnnotationView::MapAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : View(Rect(0, 0, 0, 0)), annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::clear());
}

void MapAnnotationView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    const Point c = center();
    const Size s = image_ ? image_->size() : Size{0, 0};
    setBounds(Rect(0, 0, s.width, s.height));
    setCenter(c);
    setNeedsDisplay();
}

void MapAnnotationView::setCenterOffset(Point p) {
    centerOffset_ = p;
    if (map_) map_->setNeedsLayout();
}

void MapAnnotationView::draw(Painter& painter, const Rect&) {
    if (image_) {
        painter.drawImage(*image_, bounds());
        return;
    }
    // The map's own pin: a red dot ringed in white.
    painter.fillPath(Path::ellipse(bounds().insetBy(1, 1)), Color::white());
    painter.fillPath(Path::ellipse(bounds().insetBy(4, 4)), Color::rgb255(220, 50, 40));
}

void MapAnnotationView::setSelected(bool selected) {
    selected_ = selected;
    // The old callout goes first, so repeated calls never stack two and a new one picks up the
    // current title.
    if (callout_) {
        callout_->removeFromSuperview();
        callout_.reset();
    }
    const std::string title = annotation_ ? annotation_->title() : "";
    if (!selected || !canShowCallout_ || title.empty()) return;
    callout_ = std::make_shared<Label>();
    callout_->setText(title);
    callout_->setFont(Font::system(14));
    callout_->setTextAlignment(TextAlignment::Center);
    callout_->setBackgroundColor(Color::white());
    callout_->layer().setCornerRadius(6);
    callout_->layer().setShadowColor(Color::black());
    callout_->layer().setShadowOpacity(0.3);
    const double w = std::min(TextLayout(title, {Font::system(14)}, {0, 0}).size().width + 20, 240.0);
    // Centred over the view with its bottom 6 points above the top edge: in a view 20 wide, a
    // callout of 100 starts at x = -40.
    callout_->setFrame(Rect((bounds().width() - w) / 2, -34, w, 28));
    addSubview(callout_);
}

void MapAnnotationView::touchesBegan(const Touches& touches) {
    tapping_ = !touches.empty();
    if (tapping_) touchStart_ = touches.front()->locationInView(nullptr);
}

void MapAnnotationView::touchesMoved(const Touches& touches) {
    if (touches.empty()) return;
    const Point p = touches.front()->locationInView(nullptr);
    // Measured from where the touch began; once past the slop the touch stays a non-tap, even if
    // the finger comes back.
    if (std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) > kTapSlop) tapping_ = false;
}

void MapAnnotationView::touchesEnded(const Touches&) {
    if (tapping_ && map_) map_->annotationViewTapped(*this);
    tapping_ = false;
}

void MapAnnotationView::touchesCancelled(const Touches&) { tapping_ = false; }

// ---- the map

MapView::MapView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgb255(226, 222, 208));
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
}

MapView::~MapView() {
    // Annotation views are shared and can outlive the map, so their raw back pointers are cleared
    // here.
    for (auto& [key, view] : views_) view->map_ = nullptr;
    for (auto& [id, views] : reusable_)
        for (auto& view : views) view->map_ = nullptr;
}

void MapView::setPlaceSource(MapPlaceSource source) {
    places_ = std::move(source);
    setNeedsDisplay();
}

Point MapView::convertCoordinate(MapCoordinate c) const {
    const Rect b = bounds();
    // Offset from the centre on the plane, times the scale. With scale_ at 3600, a longitude 10
    // degrees east of the centre lands 100 points right of the middle.
    return {b.minX() + b.width() / 2 + (PlaneX(c.longitude) - PlaneX(center_.longitude)) * scale_,
            b.minY() + b.height() / 2 + (PlaneY(c.latitude) - PlaneY(center_.latitude)) * scale_};
}

MapCoordinate MapView::convertPoint(Point p) const {
    const Rect b = bounds();
    const double x = PlaneX(center_.longitude) + (p.x - b.minX() - b.width() / 2) / scale_;
    const double y = PlaneY(center_.latitude) + (p.y - b.minY() - b.height() / 2) / scale_;
    // Wraps into -180 up to but not including 180: 190 gives 730, then 10, then -170. Adding 540
    // keeps fmod's operand from going negative for inputs down to -540.
    double lon = std::fmod(Longitude(x) + 540, 360) - 180;
    return {Latitude(y), lon};
}

MapRegion MapView::region() const {
    // The latitude span d, centred on the centre's latitude, whose Mercator height is the
    // view's: the inverse of how a region is fitted, so setting region() changes nothing.
    const Rect b = bounds();
    const double lat = center_.latitude, height = b.height() / scale_;
    double lo = 0, hi = 360;
    for (int i = 0; i < 80; ++i) {
        const double d = (lo + hi) / 2;
        // Bisection: a span whose Mercator height is too small raises lo, otherwise hi drops.
        // Eighty halvings of 360 exhaust a double's precision.
        if (PlaneY(lat - d / 2) - PlaneY(lat + d / 2) < height) lo = d;
        else hi = d;
    }
    return {center_, {(lo + hi) / 2, b.width() / scale_ * 360}};
}

namespace {
// The scale at which `r` fills a view of `size` along its tighter axis.
double ScaleFor(const MapRegion& r, Size size) {
    const double lat = r.center.latitude, half = std::fabs(r.span.latitudeDelta) / 2;
    const double dy = std::fabs(PlaneY(lat - half) - PlaneY(lat + half));
    const double dx = std::fabs(r.span.longitudeDelta) / 360;
    // Starts at the largest scale and lets each axis lower it, so the whole region fits. A zero
    // span or a zero-size view sets no limit on its axis.
    double s = MapView::kMaxScale;
    if (dx > 0 && size.width > 0) s = std::min(s, size.width / dx);
    if (dy > 0 && size.height > 0) s = std::min(s, size.height / dy);
    return std::clamp(s, MapView::kMinScale, MapView::kMaxScale);
}
}  // namespace

MapRegion MapView::regionThatFits(const MapRegion& r) const {
    // A scratch map with the same bounds works out the answer, leaving this map untouched and its
    // delegate uncalled.
    MapView probe(bounds());
    probe.center_ = r.center;
    probe.clampCenter();
    probe.scale_ = ScaleFor(r, bounds().size);
    return probe.region();
}

void MapView::setRegion(const MapRegion& r, bool animated) {
    // A NaN or infinite centre would spread into later conversions, so the call leaves the map as
    // it was.
    if (!std::isfinite(r.center.latitude) || !std::isfinite(r.center.longitude)) return;
    center_ = r.center;
    clampCenter();
    // Depends on the current bounds, so size the view first: with empty bounds the scale becomes
    // kMaxScale.
    scale_ = ScaleFor(r, bounds().size);
    // The new region applies at once; animated affects only what is recorded and what the delegate
    // hears.
    AnimationLog::record("MapView.setRegion", animated, animated ? 0.3 : 0);
    regionChanged(animated);
}

void MapView::setCenterCoordinate(MapCoordinate c, bool animated) {
    if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude)) return;
    center_ = c;
    clampCenter();
    AnimationLog::record("MapView.setCenterCoordinate", animated, animated ? 0.3 : 0);
    regionChanged(animated);
}

void MapView::clampCenter() {
    center_.latitude = std::clamp(center_.latitude, -kMaxLatitude, kMaxLatitude);
    center_.longitude = std::fmod(center_.longitude + 540, 360) - 180;
}

void MapView::zoomBy(double factor, Point anchor) {
    if (!std::isfinite(factor) || factor <= 0) return;
    // Read before the scale changes. At scale 1000 a point 100 right of the centre is 0.1 away on
    // the plane; doubling the scale makes that 0.05, so the centre moves 0.05 towards it.
    const MapCoordinate under = convertPoint(anchor);
    scale_ = std::clamp(scale_ * factor, kMinScale, kMaxScale);
    // Move the centre so that `under` comes back beneath the anchor.
    const Rect b = bounds();
    const double x = PlaneX(under.longitude) - (anchor.x - b.minX() - b.width() / 2) / scale_;
    const double y = PlaneY(under.latitude) - (anchor.y - b.minY() - b.height() / 2) / scale_;
    center_ = {Latitude(std::clamp(y, 0.0, 1.0)), Longitude(x)};
    clampCenter();
    regionChanged(false);
}

void MapView::regionChanged(bool animated) {
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->regionDidChange(*this, animated);
}

// ---- annotations

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> a) {
    if (!a || views_.count(a.get())) return;
    annotations_.push_back(a);
    std::shared_ptr<MapAnnotationView> view;
    // The delegate may hand back a view from dequeueReusableAnnotationView(); a null answer, or no
    // delegate, gets the built-in pin.
    if (auto d = delegate_.lock()) view = d->viewForAnnotation(*this, a);
    if (!view) {
        view = std::make_shared<MapAnnotationView>(a, "pin");
        view->setBounds(Rect(0, 0, 20, 20));
        view->setCanShowCallout(true);
    }
    // A pooled view comes without annotation or map, so both are set here for old and new views
    // alike.
    view->setAnnotation(a);
    view->map_ = this;
    views_[a.get()] = view;
    addSubview(view);
    setNeedsLayout();
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& a) {
    auto it = views_.find(a.get());
    if (it == views_.end()) return;
    auto view = it->second;
    views_.erase(it);
    annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), a), annotations_.end());
    // Cleared directly rather than through deselectAll(), so removal sends no
    // didDeselectAnnotationView().
    if (selected_.lock() == view) selected_.reset();
    view->setSelected(false);
    view->removeFromSuperview();
    view->map_ = nullptr;
    view->setAnnotation(nullptr);
    reusable_[view->reuseIdentifier()].push_back(view);
}

std::shared_ptr<MapAnnotationView> MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& a) const {
    auto it = views_.find(a.get());
    return it == views_.end() ? nullptr : it->second;
}

std::shared_ptr<MapAnnotationView> MapView::dequeueReusableAnnotationView(const std::string& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    auto view = it->second.back();
    it->second.pop_back();
    return view;
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
    auto view = selected_.lock();
    if (!view || !view->annotation()) return {};
    return {view->annotation()};
}

void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool) {
    auto view = viewForAnnotation(a);
    if (!view || view == selected_.lock()) return;
    // Keeps at most one selection, and the delegate hears of the deselection before the new
    // selection.
    deselectAll();
    selected_ = view;
    view->setSelected(true);
    bringSubviewToFront(view.get());
    if (auto d = delegate_.lock()) d->didSelectAnnotationView(*this, *view);
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool) {
    auto view = selected_.lock();
    if (view && view->annotation() == a) deselectAll();
}

void MapView::deselectAll() {
    auto view = selected_.lock();
    if (!view) return;
    // Cleared before the delegate is called, so a nested deselectAll() returns at once instead of
    // repeating the notice.
    selected_.reset();
    view->setSelected(false);
    if (auto d = delegate_.lock()) d->didDeselectAnnotationView(*this, *view);
}

void MapView::annotationViewTapped(MapAnnotationView& view) {
    if (!view.isEnabled() || !view.annotation()) return;
    // Holds the view while the delegate runs, since a callback may remove this annotation.
    auto keep = view.sharedView();
    selectAnnotation(view.annotation(), true);
}

void MapView::layoutSubviews() {
    for (auto& [key, view] : views_) {
        if (!view->annotation()) continue;
        const Point p = convertCoordinate(view->annotation()->coordinate());
        // With an offset of (0, -10), a pin 20 high has its bottom edge on the coordinate.
        view->setCenter({p.x + view->centerOffset().x, p.y + view->centerOffset().y});
    }
}

// ---- drawing

void MapView::draw(Painter& painter, const Rect&) {
    const Rect b = bounds();
    const MapCoordinate nw = convertPoint({b.minX(), b.minY()});
    const MapCoordinate se = convertPoint({b.maxX(), b.maxY()});
    // East is counted on from west instead of taken from the wrapped se: a view from 165 E that is
    // 20 degrees wide ends at 185, where se says -175.
    const double west = nw.longitude, east = west + b.width() / scale_ * 360;
    const double north = nw.latitude, south = se.latitude;

    // Graticule: meridians and parallels at a round step, their degrees along the left and top edges.
    const double pointsPerDegree = scale_ / 360;
    const double step = GridStep(pointsPerDegree, 70);
    const Color line = Color::rgb255(190, 186, 176);
    const TextStyle gridText{Font::system(10), Color::rgb255(120, 116, 108)};
    for (double lon = std::ceil(west / step) * step; lon <= east; lon += step) {
        const double x = convertCoordinate({center_.latitude, lon}).x;
        painter.fillRect(Rect(x, b.minY(), 0.5, b.height()), line);
        const double wrapped = std::fmod(lon + 540, 360) - 180;
        painter.drawText(DegreeText(wrapped, step, 'E', 'W'), Rect(x + 3, b.minY() + 2, 70, 14), gridText);
    }
    for (double lat = std::ceil(south / step) * step; lat <= north; lat += step) {
        const double y = convertCoordinate({lat, center_.longitude}).y;
        painter.fillRect(Rect(b.minX(), y, b.width(), 0.5), line);
        // Not under the meridians' degrees along the top edge.
        if (y - 14 >= b.minY() + 16)
            painter.drawText(DegreeText(lat, step, 'N', 'S'), Rect(b.minX() + 3, y - 14, 70, 14), gridText);
    }

    // Place names, the most important first; a name that would overlap one already drawn is left out.
    drawnLabels_.clear();
    if (!places_) return;
    const TextStyle nameText{Font::boldSystem(12), Color::rgb255(70, 66, 60)};
    for (const MapPlaceLabel& place : places_(region())) {
        const Point p = convertCoordinate(place.coordinate);
        if (!b.contains(p)) continue;
        const Size size = TextLayout(place.name, nameText, {0, 0}).size();
        const Rect frame(p.x - size.width / 2, p.y + 4, size.width, size.height);
        const bool overlaps = std::any_of(drawnLabels_.begin(), drawnLabels_.end(), [&](const DrawnLabel& l) {
            // The negative inset grows the earlier frame, leaving a gap of 4 points sideways and 2
            // up and down.
            return l.frame.insetBy(-4, -2).intersects(frame);
        });
        if (overlaps) continue;
        painter.fillPath(Path::ellipse(Rect(p.x - 3, p.y - 3, 6, 6)), Color::rgb255(70, 66, 60));
        painter.drawText(place.name, frame, nameText);
        drawnLabels_.push_back({place.name, frame});
        if (drawnLabels_.size() >= 40) break;
    }
}

// ---- touches: a finger drags the map, two pinch it, a tap on the bare map deselects

void MapView::touchesBegan(const Touches& touches) {
    // Reset only for the first finger, so a second one joining a drag does not make it count as a
    // tap.
    if (fingers_.empty()) moved_ = false;
    for (const auto& t : touches) fingers_[t.get()] = t->locationInView(this);
}

void MapView::touchesMoved(const Touches& touches) {
    for (const auto& t : touches) {
        auto it = fingers_.find(t.get());
        if (it == fingers_.end()) continue;
        const Point was = it->second, now = t->locationInView(this);
        if (fingers_.size() == 1) {
            // The stored point stays put within the slop, so the distance adds up: 6 points do
            // nothing, then 10 moves the map by all 10.
            if (!moved_ && std::hypot(now.x - was.x, now.y - was.y) <= kTapSlop) continue;
            moved_ = true;
            // The coordinate under the finger follows it.
            const double x = PlaneX(center_.longitude) - (now.x - was.x) / scale_;
            const double y = PlaneY(center_.latitude) - (now.y - was.y) / scale_;
            center_ = {Latitude(std::clamp(y, 0.0, 1.0)), Longitude(x)};
            clampCenter();
            it->second = now;
            regionChanged(false);
        } else {
            // Pinch: the scale follows the distance between the first two fingers, about their middle.
            auto other = fingers_.begin();
            if (other->first == t.get()) ++other;
            // Uses the other finger's stored place. If two fingers 100 apart each move out 10 in
            // one event, the factors are 110/100 and 120/110, together 1.2.
            const Point fixed = other->second;
            const double before = std::hypot(was.x - fixed.x, was.y - fixed.y);
            const double after = std::hypot(now.x - fixed.x, now.y - fixed.y);
            it->second = now;
            moved_ = true;
            // Fingers nearly on top of each other would give a division by zero or a wild factor.
            if (before > 1 && after > 1)
                zoomBy(after / before, {(now.x + fixed.x) / 2, (now.y + fixed.y) / 2});
        }
    }
}

void MapView::endTouch(const std::shared_ptr<Touch>& touch, bool cancelled) {
    if (!fingers_.erase(touch.get())) return;
    // moved_ covers the whole gesture, so lifting the last finger after a pinch or drag leaves the
    // selection alone.
    if (fingers_.empty() && !moved_ && !cancelled) deselectAll();
}

void MapView::touchesEnded(const Touches& touches) {
    for (const auto& t : touches) endTouch(t, false);
}

void MapView::touchesCancelled(const Touches& touches) {
    for (const auto& t : touches) endTouch(t, true);
}

bool MapView::scrollWheel(Point location, Point delta) {
    // Toward the content's end (down) zooms out, as a map under a wheel does.
    const double factor = std::pow(2.0, -delta.y / kWheelStep);
    const double before = scale_;
    zoomBy(factor, location);
    return scale_ != before;
}

}  // namespace kit
