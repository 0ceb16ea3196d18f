#pragma once
// The map of a group's cameras: four sample points as pins over the map of
// the city around them. Selecting a pin opens a callout above it (a white
// bubble with a pointer: a place name, a zone name and two video buttons, all
// sample content); one callout shows at a time.
//
// The callout is an annotation of its own (CalloutMapAnnotation) at the pin's
// coordinate, shown by CallOutAnnotationVifew; it is added when a pin is
// selected and removed when that pin is deselected.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/MapView.h"

class BasicMapAnnotation : public kit::MapAnnotation {
public:
    BasicMapAnnotation(double latitude, double longitude) : latitude(latitude), longitude(longitude) {}
    kit::MapCoordinate coordinate() const override { return {latitude, longitude}; }
    void setCoordinate(kit::MapCoordinate c) {
        latitude = c.latitude;
        longitude = c.longitude;
    }
    std::string title() const override { return titleText; }

    double latitude;
    double longitude;
    std::string titleText;
};

class CalloutMapAnnotation : public kit::MapAnnotation {
public:
    CalloutMapAnnotation(double latitude, double longitude) : latitude(latitude), longitude(longitude) {}
    kit::MapCoordinate coordinate() const override { return {latitude, longitude}; }

    double latitude;
    double longitude;
};

// The callout bubble: white, rounded, with a pointer at the bottom and a soft shadow.
class CallOutAnnotationVifew : public kit::MapAnnotationView {
public:
    static constexpr double kPointer = 15;

    CallOutAnnotationVifew(std::shared_ptr<kit::MapAnnotation> annotation, std::string reuseIdentifier);
    ~CallOutAnnotationVifew() override;

    std::shared_ptr<kit::View> contentView;

    // The bubble's outline in `bounds`: the pointer's tip at the bottom middle.
    static kit::Path getDrawPath(const kit::Rect& bounds);
    void draw(kit::Painter& painter, const kit::Rect& rect) override;
};

// The bubble's sample content, 230 x 165.
class TestAnnotationView : public kit::View {
public:
    explicit TestAnnotationView(const kit::Rect& frame);
    std::shared_ptr<kit::Label> placeLabel;
    std::shared_ptr<kit::Label> zoneLabel;
};

// A plain view with nothing of its own.
class JingDianMapCell : public kit::View {
public:
    using kit::View::View;
};

class MapViewController : public BaseViewController, public kit::MapViewDelegate {
public:
    static constexpr double kRegionMetres = 40000;

    MapViewController();

    std::shared_ptr<kit::MapView> mMapView;
    std::vector<std::map<std::string, std::string>> annotationList;
    std::shared_ptr<CalloutMapAnnotation> calloutAnnotation;

    void loadView() override;
    void viewDidLoad() override;
    void setAnnotionsWithList(const std::vector<std::map<std::string, std::string>>& list);

    std::shared_ptr<kit::MapAnnotationView> viewForAnnotation(kit::MapView& map,
                                                              const std::shared_ptr<kit::MapAnnotation>& a) override;
    void didSelectAnnotationView(kit::MapView& map, kit::MapAnnotationView& view) override;
    void didDeselectAnnotationView(kit::MapView& map, kit::MapAnnotationView& view) override;
};
