#pragma once
// A map drawn from what is known offline: a graticule of meridians and
// parallels, and the names of the places a place source gives for the region
// shown. No tiles are fetched.
//
// Geometry: the map is a Web-Mercator plane; the view shows a centre
// coordinate at a scale (points per unit of the plane, the whole world being
// one unit wide), so a region set on a view of another shape is widened to fit
// it (regionThatFits). Latitudes are kept within +-85 degrees, where the plane
// ends.
//
// Annotations are the caller's objects; the map asks its delegate for a view
// per annotation (reusing views by identifier) and keeps each view's centre on
// its coordinate plus the view's centre offset. A tap on an annotation view
// selects it (one selection at a time; the previous one is deselected first),
// a tap on the bare map deselects. A drag pans, two fingers pinch, and the
// mouse wheel zooms about the pointer. Region changes jump to their final
// values at once, as every animation of the kit does (AnimationLog records
// the animated ones). Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/View.h"
#include "platform/kit/ui/WheelTarget.h"

namespace kit {

class Image;
class MapView;

struct MapCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const MapCoordinate&) const = default;
};

struct MapSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

struct MapRegion {
    MapCoordinate center;
    MapSpan span;
};

// The region of `latitudinalMeters` north to south and `longitudinalMeters`
// east to west around `center`.
MapRegion MapRegionMakeWithDistance(MapCoordinate center, double latitudinalMeters, double longitudinalMeters);

class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual MapCoordinate coordinate() const = 0;
    virtual std::string title() const { return {}; }
};

class MapAnnotationView : public View {
public:
    MapAnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);

    std::shared_ptr<MapAnnotation> annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<MapAnnotation> a) { annotation_ = std::move(a); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    std::shared_ptr<Image> image() const { return image_; }
    // The view takes the image's size.
    void setImage(std::shared_ptr<Image> image);
    // From the coordinate's point to the view's centre.
    Point centerOffset() const { return centerOffset_; }
    void setCenterOffset(Point p);
    // A selected view with a titled annotation shows the title in a bubble above it.
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool c) { canShowCallout_ = c; }
    // A tap on a view that is not enabled selects nothing.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isSelected() const { return selected_; }
    // The title bubble while it shows.
    std::shared_ptr<Label> calloutView() const { return callout_; }

    void draw(Painter& painter, const Rect& rect) override;
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

private:
    friend class MapView;
    void setSelected(bool selected);
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    std::shared_ptr<Image> image_;
    Point centerOffset_;
    bool canShowCallout_ = false;
    bool enabled_ = true;
    bool selected_ = false;
    bool tapping_ = false;
    Point touchStart_;
    std::shared_ptr<Label> callout_;
    MapView* map_ = nullptr;
};

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // Null: the map's own pin view.
    virtual std::shared_ptr<MapAnnotationView> viewForAnnotation(MapView&, const std::shared_ptr<MapAnnotation>&) {
        return nullptr;
    }
    virtual void didSelectAnnotationView(MapView&, MapAnnotationView&) {}
    virtual void didDeselectAnnotationView(MapView&, MapAnnotationView&) {}
    virtual void regionDidChange(MapView&, bool /*animated*/) {}
};

// A named place the map labels.
struct MapPlaceLabel {
    std::string name;
    MapCoordinate coordinate;
};
// The places inside a region, most important first (the map labels as many as fit).
using MapPlaceSource = std::function<std::vector<MapPlaceLabel>(const MapRegion&)>;

class MapView : public View, public WheelTarget {
public:
    static constexpr double kMaxLatitude = 85;
    // Pinch and wheel stop at these: the whole world across 64 points, a street across the view.
    static constexpr double kMinScale = 64, kMaxScale = 1 << 28;

    explicit MapView(const Rect& frame = Rect());
    // Its annotation views may outlive it (a caller holds one): they forget it.
    ~MapView() override;

    // Held weakly.
    void setDelegate(std::weak_ptr<MapViewDelegate> d) { delegate_ = std::move(d); }
    void setPlaceSource(MapPlaceSource source);

    // ---- region
    MapRegion region() const;
    void setRegion(const MapRegion& region, bool animated);
    // The region this view would show for `region`: the same centre, the span widened
    // along one axis to the view's shape.
    MapRegion regionThatFits(const MapRegion& region) const;
    MapCoordinate centerCoordinate() const { return center_; }
    void setCenterCoordinate(MapCoordinate c, bool animated);
    // Points per unit of the Mercator plane.
    double scale() const { return scale_; }
    // Zooms by `factor` (above 1: closer) keeping the coordinate under `anchor` (bounds
    // coordinates) where it is.
    void zoomBy(double factor, Point anchor);

    Point convertCoordinate(MapCoordinate c) const;
    MapCoordinate convertPoint(Point p) const;

    // ---- annotations
    void addAnnotation(std::shared_ptr<MapAnnotation> a);
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& a);
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    std::shared_ptr<MapAnnotationView> viewForAnnotation(const std::shared_ptr<MapAnnotation>& a) const;
    std::shared_ptr<MapAnnotationView> dequeueReusableAnnotationView(const std::string& identifier);
    void selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);
    void deselectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);
    std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;

    // ---- what the last painting labelled (names and their label rectangles, bounds coordinates)
    struct DrawnLabel {
        std::string name;
        Rect frame;
    };
    const std::vector<DrawnLabel>& drawnLabels() const { return drawnLabels_; }

    void layoutSubviews() override;
    void draw(Painter& painter, const Rect& rect) override;
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;
    bool scrollWheel(Point location, Point delta) override;

private:
    friend class MapAnnotationView;
    void annotationViewTapped(MapAnnotationView& view);
    void deselectAll();
    void regionChanged(bool animated);
    void clampCenter();
    void endTouch(const std::shared_ptr<Touch>& touch, bool cancelled);

    std::weak_ptr<MapViewDelegate> delegate_;
    MapPlaceSource places_;
    MapCoordinate center_;
    double scale_ = 1 << 10;
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::map<const MapAnnotation*, std::shared_ptr<MapAnnotationView>> views_;
    std::map<std::string, std::vector<std::shared_ptr<MapAnnotationView>>> reusable_;
    std::weak_ptr<MapAnnotationView> selected_;
    std::vector<DrawnLabel> drawnLabels_;
    // Fingers on the bare map: where each is now, and whether the gesture moved.
    std::map<Touch*, Point> fingers_;
    bool moved_ = false;
};

}  // namespace kit
