// The map view through the window: regions fitted to its shape, a drag that
// moves the coordinate under the finger with it, the wheel and a pinch that
// zoom about the pointer, taps that select one annotation at a time, views
// reused by identifier, and place names that never overlap.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/MapView.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

using kit::MapCoordinate;

struct Pin : kit::MapAnnotation {
    Pin(double lat, double lon, std::string t = "") : c{lat, lon}, name(std::move(t)) {}
    MapCoordinate coordinate() const override { return c; }
    std::string title() const override { return name; }
    MapCoordinate c;
    std::string name;
};

struct Recorder : kit::MapViewDelegate {
    std::vector<std::string> events;
    void didSelectAnnotationView(kit::MapView&, kit::MapAnnotationView& v) override {
        events.push_back("select " + v.annotation()->title());
    }
    void didDeselectAnnotationView(kit::MapView&, kit::MapAnnotationView& v) override {
        events.push_back("deselect " + v.annotation()->title());
    }
};

class MapViewTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        map = std::make_shared<kit::MapView>(kit::Rect(0, 100, 320, 400));
        window->addSubview(map);
        map->setDelegate(recorder);
        map->setRegion(kit::MapRegionMakeWithDistance({30.28, 120.10}, 40000, 40000), false);
        window->layoutIfNeeded();
    }
    // Where a coordinate shows, in window points.
    kit::Point At(MapCoordinate c) { return map->convertPointToWindow(map->convertCoordinate(c)); }

    std::shared_ptr<kit::MapView> map;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(MapViewTest, ARegionIsWidenedToTheViewsShape) {
    struct Case {
        const char* name;
        double latMetres, lonMetres;
        bool widerNorthSouth;  // the fitted span grows north to south
    } cases[] = {
        {"square on a tall view", 40000, 40000, true},
        {"wide strip", 1000, 80000, true},
        {"tall strip", 80000, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::MapRegion want = kit::MapRegionMakeWithDistance({30.28, 120.10}, c.latMetres, c.lonMetres);
        const kit::MapRegion fit = map->regionThatFits(want);
        EXPECT_NEAR(fit.center.latitude, 30.28, 1e-9);
        EXPECT_NEAR(fit.center.longitude, 120.10, 1e-9);
        // Never less than asked; exactly as asked along the tighter axis.
        EXPECT_GE(fit.span.latitudeDelta, want.span.latitudeDelta * 0.999);
        EXPECT_GE(fit.span.longitudeDelta, want.span.longitudeDelta * 0.999);
        if (c.widerNorthSouth) EXPECT_NEAR(fit.span.longitudeDelta, want.span.longitudeDelta, 1e-9);
        else EXPECT_NEAR(fit.span.latitudeDelta, want.span.latitudeDelta, want.span.latitudeDelta * 1e-3);
        map->setRegion(fit, true);
        EXPECT_NEAR(map->region().span.longitudeDelta, fit.span.longitudeDelta, 1e-9);
    }
    EXPECT_TRUE(kit::AnimationLog::lastAnimated("MapView.setRegion"));
}

TEST_F(MapViewTest, ADragMovesTheMapUnderTheFinger) {
    const MapCoordinate under = map->convertPoint({100, 200});
    const kit::Point start = map->convertPointToWindow({100, 200});
    driver->dragAt(start, {60, -40});
    const kit::Point now = At(under);
    EXPECT_NEAR(now.x, start.x + 60, 0.5);
    EXPECT_NEAR(now.y, start.y - 40, 0.5);
    EXPECT_TRUE(recorder->events.empty());  // a drag selects nothing and deselects nothing
}

TEST_F(MapViewTest, TheWheelAndAPinchZoomAboutThePointer) {
    const double scale = map->scale();
    const kit::Point pointer = map->convertPointToWindow({80, 300});
    const MapCoordinate under = map->convertPoint({80, 300});
    // Up (toward the start) zooms in, down zooms out; the coordinate under the pointer stays.
    ASSERT_TRUE(window->wheel(pointer, 0, -40));
    EXPECT_NEAR(map->scale(), scale * 2, 1e-6 * scale);
    EXPECT_NEAR(At(under).x, pointer.x, 0.01);
    EXPECT_NEAR(At(under).y, pointer.y, 0.01);
    ASSERT_TRUE(window->wheel(pointer, 0, 80));
    EXPECT_NEAR(map->scale(), scale / 2, 1e-6 * scale);

    // Two fingers drawn apart to twice their distance: twice the scale.
    const double before = map->scale();
    auto a = window->touchDown(map->convertPointToWindow({110, 200}));
    auto b = window->touchDown(map->convertPointToWindow({210, 200}));
    for (int i = 1; i <= 10; ++i) window->touchMove(b, map->convertPointToWindow({210 + 10.0 * i, 200}));
    window->touchUp(b);
    window->touchUp(a);
    EXPECT_NEAR(map->scale(), before * 2, 1e-6 * before);
    EXPECT_TRUE(recorder->events.empty());

    // The zoom stops at the map's ends.
    for (int i = 0; i < 60; ++i) window->wheel(pointer, 0, 400);
    EXPECT_EQ(map->scale(), kit::MapView::kMinScale);
    EXPECT_FALSE(window->wheel(pointer, 0, 400));
}

TEST_F(MapViewTest, TapsSelectOneAnnotationAtATimeAndTheBareMapDeselects) {
    auto west = std::make_shared<Pin>(30.28, 120.05, "West");
    auto east = std::make_shared<Pin>(30.28, 120.15, "East");
    map->addAnnotation(west);
    map->addAnnotation(east);
    window->layoutIfNeeded();
    auto westView = map->viewForAnnotation(west);
    ASSERT_TRUE(westView);
    EXPECT_FALSE(westView->image());  // the map's own pin
    EXPECT_EQ(westView->bounds().size, (kit::Size{20, 20}));
    EXPECT_NEAR(westView->center().x, map->convertCoordinate(west->c).x, 1e-9);

    ASSERT_TRUE(driver->tap(*westView));
    ASSERT_TRUE(driver->tap(*map->viewForAnnotation(east)));
    driver->tapAt(map->convertPointToWindow({20, 380}));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"select West", "deselect West", "select East", "deselect East"}));
    EXPECT_TRUE(map->selectedAnnotations().empty());

    // A selected pin with a title shows it in a bubble over it.
    ASSERT_TRUE(driver->tap(*westView));
    ASSERT_TRUE(westView->calloutView());
    EXPECT_EQ(westView->calloutView()->text(), "West");
    EXPECT_TRUE(driver->isVisible(*westView->calloutView()));

    // A removed annotation's view goes back for reuse, deselected.
    map->removeAnnotation(west);
    EXPECT_FALSE(westView->calloutView());
    EXPECT_EQ(map->dequeueReusableAnnotationView("pin"), westView);
    EXPECT_FALSE(map->dequeueReusableAnnotationView("pin"));
    EXPECT_EQ(map->annotations().size(), 1u);
}

TEST_F(MapViewTest, PlaceNamesAreDrawnWhereTheyAreAndNeverOverlap) {
    std::vector<kit::MapPlaceLabel> places = {
        {"Big", {30.28, 120.10}},
        {"Crowded", {30.2801, 120.1001}},  // on top of Big: left out
        {"Far", {30.35, 120.02}},
        {"Outside", {10, 10}},
    };
    map->setPlaceSource([&](const kit::MapRegion&) { return places; });
    driver->screenshot();
    std::vector<std::string> names;
    for (const auto& l : map->drawnLabels()) {
        names.push_back(l.name);
        EXPECT_TRUE(map->bounds().contains(l.frame.origin)) << l.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Big", "Far"}));
    const kit::Point big = map->convertCoordinate({30.28, 120.10});
    EXPECT_NEAR(map->drawnLabels()[0].frame.midX(), big.x, 0.5);
}

}  // namespace
