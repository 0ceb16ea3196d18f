/*
 * Shows a map with a pin for each listed point and opens a drawn bubble above the pin that is
 * selected. The bubble is itself an annotation: didSelectAnnotationView adds a
 * CalloutMapAnnotation at the pin's coordinate, and viewForAnnotation then supplies its view.
 * calloutAnnotation holds the one open bubble, or null, and has to change together with what is on
 * the map. The select and deselect handlers match a bubble to its pin by equal coordinates.
 */
#include "monitor/screens/MapViewController.h"

#include <cstdlib>
#include <numbers>

#include "platform/kit/location/PlaceIndex.h"

namespace {

// Labels for the map: the GeoNames places inside the region shown.
std::vector<kit::MapPlaceLabel> PlacesIn(const kit::MapRegion& region) {
    // Half the span goes to each side of the centre, lower corner first: a centre latitude of 30
    // with a delta of 2 gives 29 to 31.
    const kit::GeoBox box{region.center.latitude - region.span.latitudeDelta / 2,
                          region.center.longitude - region.span.longitudeDelta / 2,
                          region.center.latitude + region.span.latitudeDelta / 2,
                          region.center.longitude + region.span.longitudeDelta / 2};
    std::vector<kit::MapPlaceLabel> labels;
    for (const kit::Place& p : kit::PlaceIndex::shared().within(box, 200))
        labels.push_back({p.name, {p.latitude, p.longitude}});
    return labels;
}

std::shared_ptr<kit::View> Rule(const kit::Rect& frame, kit::Color colour) {
    auto v = std::make_shared<kit::View>(frame);
    v->setBackgroundColor(colour);
    return v;
}

std::shared_ptr<kit::Label> BoldLabel(const kit::Rect& frame, kit::Color colour, const std::string& text) {
    auto label = std::make_shared<kit::Label>(frame);
    label->setTextColor(colour);
    label->setFont(kit::Font::boldSystem(18));
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setText(text);
    return label;
}

}  // namespace

// ---- the callout

CallOutAnnotationVifew::CallOutAnnotationVifew(std::shared_ptr<kit::MapAnnotation> annotation,
                                               std::string reuseIdentifier)
    : kit::MapAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
    setBackgroundColor(kit::Color::clear());
    // The bubble replaces the built-in callout, which therefore stays off here and on the pins.
    setCanShowCallout(false);
    // The bubble is content, not a choice: a tap on it changes no selection.
    setEnabled(false);
    // Lifts the bubble clear of the pin: the view is 180 high, so with its centre 110 above the
    // coordinate its lower edge is 20 above it.
    setCenterOffset({0, -110});
    setFrame(kit::Rect(0, 0, 230, 180));
    // 15 points shorter than the view, which leaves the lower strip to the pointer.
    contentView = std::make_shared<kit::View>(kit::Rect(0, 0, 230, 165));
    contentView->setBackgroundColor(kit::Color::clear());
    addSubview(contentView);
    layer().setShadowColor(kit::Color::white(0, 0.3));
    layer().setShadowOpacity(1);
    layer().setShadowOffset({0, 0});
}

CallOutAnnotationVifew::~CallOutAnnotationVifew() { contentView.reset(); }

// Outlines the bubble in one closed path: the pointer first, then the four corners, with straight
// edges joining the arcs. Since y grows downwards, an angle of pi / 2 points down and 3 * pi / 2
// points up. For the 230 x 180 view inset by 1, the tip is at (115, 179).
kit::Path CallOutAnnotationVifew::getDrawPath(const kit::Rect& b) {
    constexpr double r = 6;
    constexpr double pi = std::numbers::pi;
    const double bottom = b.maxY() - kPointer;
    kit::Path path;
    path.moveTo({b.midX() + kPointer, bottom});
    path.lineTo({b.midX(), b.maxY()});
    path.lineTo({b.midX() - kPointer, bottom});
    // The rounded rectangle above the pointer: bottom-left, top-left, top-right, bottom-right.
    path.arc({b.minX() + r, bottom - r}, r, pi / 2, pi, true);
    path.arc({b.minX() + r, b.minY() + r}, r, pi, 3 * pi / 2, true);
    path.arc({b.maxX() - r, b.minY() + r}, r, 3 * pi / 2, 2 * pi, true);
    // Starts at 0, the same direction as the 2 * pi where the previous arc ended, and finishes on
    // the bottom edge, from where close() runs back to the pointer.
    path.arc({b.maxX() - r, bottom - r}, r, 0, pi / 2, true);
    path.close();
    return path;
}

void CallOutAnnotationVifew::draw(kit::Painter& painter, const kit::Rect&) {
    // A stroke 2 wide reaches 1 point to either side of the path, so the inset of 1 keeps it
    // inside the bounds.
    const kit::Path path = getDrawPath(bounds().insetBy(1, 1));
    painter.fillPath(path, kit::Color::white());
    painter.strokePath(path, kit::Color::white(), 2);
}

// The two rules at y 50 and 95 divide the content into three bands: the place, the zone and a row
// of two image buttons.
TestAnnotationView::TestAnnotationView(const kit::Rect& frame) : kit::View(frame) {
    setBackgroundColor(kit::Color::clear());
    placeLabel = BoldLabel(kit::Rect(15, 14, 200, 20), kit::Color::rgb255(222, 88, 44), "杭州西湖文化广场");
    addSubview(placeLabel);
    zoneLabel = BoldLabel(kit::Rect(15, 62, 200, 20), kit::Color::rgb255(45, 45, 45), "一楼奢侈品专区");
    addSubview(zoneLabel);
    addSubview(Rule(kit::Rect(15, 50, 200, 1), kit::Color::rgb255(222, 88, 44)));
    addSubview(Rule(kit::Rect(15, 95, 200, 1), kit::Color::white(0, 0.6)));
    for (auto [x, image] : {std::pair{53.0, "btn_video_normal"}, std::pair{144.0, "float_video_normal"}}) {
        auto b = std::make_shared<kit::Button>(kit::Rect(x, 106, 40, 40));
        b->setImage(kit::Image::named(image), kit::ControlState::Normal);
        addSubview(b);
    }
}

// ---- the screen

MapViewController::MapViewController() { setHidesBottomBarWhenPushed(true); }

void MapViewController::loadView() {
    auto root = std::make_shared<kit::View>(kit::Rect(0, 0, 320, 504));
    mMapView = std::make_shared<kit::MapView>(root->bounds());
    mMapView->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    root->addSubview(mMapView);
    setView(root);
}

void MapViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("监控");
    // Set before any annotation is added, so that the pins get their views from viewForAnnotation.
    mMapView->setDelegate(std::dynamic_pointer_cast<kit::MapViewDelegate>(sharedController()));
    mMapView->setPlaceSource(PlacesIn);
    const std::vector<std::map<std::string, std::string>> points = {
        {{"latitude", "30.281843"}, {"longitude", "120.102193"}},
        {{"latitude", "30.290144"}, {"longitude", "120.146696"}},
        {{"latitude", "30.248076"}, {"longitude", "120.164162"}},
        {{"latitude", "30.425622"}, {"longitude", "120.299605"}},
    };
    annotationList = points;
    setAnnotionsWithList(points);
}

// Adds a pin for each point and moves the map to it. Every pass sets the region anew, so the last
// usable point decides where the map ends up; for the list above that is 30.425622, 120.299605.
void MapViewController::setAnnotionsWithList(const std::vector<std::map<std::string, std::string>>& list) {
    for (const auto& point : list) {
        auto lat = point.find("latitude"), lon = point.find("longitude");
        // A point lacking either key is skipped. Text that is present but not a number becomes 0,
        // as strtod returns 0 for it.
        if (lat == point.end() || lon == point.end()) continue;
        const double latitude = std::strtod(lat->second.c_str(), nullptr);
        const double longitude = std::strtod(lon->second.c_str(), nullptr);
        const kit::MapRegion region =
            kit::MapRegionMakeWithDistance({latitude, longitude}, kRegionMetres, kRegionMetres);
        mMapView->setRegion(mMapView->regionThatFits(region), true);
        mMapView->addAnnotation(std::make_shared<BasicMapAnnotation>(latitude, longitude));
    }
}

std::shared_ptr<kit::MapAnnotationView> MapViewController::viewForAnnotation(
    kit::MapView& map, const std::shared_ptr<kit::MapAnnotation>& annotation) {
    if (std::dynamic_pointer_cast<CalloutMapAnnotation>(annotation)) {
        // Bubbles and pins use different reuse identifiers, so neither is ever handed a view made
        // for the other.
        auto view = map.dequeueReusableAnnotationView("CalloutView");
        if (!view) {
            auto callout = std::make_shared<CallOutAnnotationVifew>(annotation, "CalloutView");
            // Filled only when the view is created; a reused bubble already has its content, and
            // adding it again would stack a second copy.
            callout->contentView->addSubview(std::make_shared<TestAnnotationView>(kit::Rect(0, 0, 230, 165)));
            view = callout;
        }
        // A reused view still refers to its earlier annotation, so it is pointed at the current
        // one.
        view->setAnnotation(annotation);
        return view;
    }
    if (std::dynamic_pointer_cast<BasicMapAnnotation>(annotation)) {
        auto view = mMapView ? mMapView->dequeueReusableAnnotationView("CustomAnnotation") : nullptr;
        if (!view) {
            view = std::make_shared<kit::MapAnnotationView>(annotation, "CustomAnnotation");
            view->setCanShowCallout(false);
            view->setImage(kit::Image::named("ico_loc"));
        }
        view->setAnnotation(annotation);
        return view;
    }
    return nullptr;
}

void MapViewController::didSelectAnnotationView(kit::MapView& map, kit::MapAnnotationView& view) {
    auto pin = std::dynamic_pointer_cast<BasicMapAnnotation>(view.annotation());
    // Anything but a pin, the bubble included, opens nothing.
    if (!pin) return;
    // The bubble for this pin is already open. Exact comparison of the doubles works because the
    // bubble is made from the pin's own values.
    if (calloutAnnotation && calloutAnnotation->latitude == pin->latitude &&
        calloutAnnotation->longitude == pin->longitude)
        return;
    // The old bubble goes before the new one is made, so at most one is on the map.
    if (calloutAnnotation) {
        map.removeAnnotation(calloutAnnotation);
        calloutAnnotation.reset();
    }
    calloutAnnotation = std::make_shared<CalloutMapAnnotation>(pin->latitude, pin->longitude);
    map.addAnnotation(calloutAnnotation);
    map.setCenterCoordinate(calloutAnnotation->coordinate(), true);
}

void MapViewController::didDeselectAnnotationView(kit::MapView& map, kit::MapAnnotationView& view) {
    // The bubble's own view losing its selection must not close it; only a pin's does.
    if (!calloutAnnotation || dynamic_cast<CallOutAnnotationVifew*>(&view) || !view.annotation()) return;
    const kit::MapCoordinate c = view.annotation()->coordinate();
    // Closes the bubble only if it belongs to the pin being left. If another pin's bubble has
    // already replaced it, the coordinates differ and the new one stays.
    if (c.latitude == calloutAnnotation->latitude && c.longitude == calloutAnnotation->longitude) {
        map.removeAnnotation(calloutAnnotation);
        calloutAnnotation.reset();
    }
}
