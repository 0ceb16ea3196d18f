/*
 * Exercises lookups of named places by coordinate: the nearest place, those inside a box, the
 * distance between two points, and the placemark made from the nearest place. Most expectations
 * rest on small indexes built through place(), so the right answer can be worked out by hand. Two
 * tests instead ask the shared index, which holds real cities from libgeonames, and so depend on
 * that data being present. The geocoder test at the end hands its own two-place index to the
 * lookup and reads the city and address lines back from the dictionary.
 */
#include "platform/kit/location/PlaceIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Leaves state, country and country code at their defaults; the geocoder test relies on that for a
// place with nothing but a name.
kit::Place place(const char* name, double lat, double lng, std::uint32_t population) {
    kit::Place p;
    p.name = name;
    p.latitude = lat;
    p.longitude = lng;
    p.population = population;
    return p;
}

// Three places either side of the 180th meridian and one near the pole.
kit::PlaceIndex smallIndex() {
    // The last entry has the largest population on purpose: if its NaN latitude were let in, it
    // would head the lists ordered by population and the size would be 5, not 4.
    return kit::PlaceIndex({place("Suva", -18.14, 178.44, 77000), place("Apia", -13.83, -171.77, 37000),
                            place("Nuku'alofa", -21.14, -175.22, 23000), place("Longyearbyen", 78.22, 15.65, 2000),
                            place("Broken", std::nan(""), 0, 999999)});
}

TEST(PlaceIndexTest, NearestOfTheGeoNamesCities) {
    const auto& index = kit::PlaceIndex::shared();
    ASSERT_GT(index.size(), 20000u) << "libgeonames gave no cities";
    struct Case {
        const char* what;
        double lat, lng;
        const char* name;
        const char* state;
        const char* country;
    };
    const Case cases[] = {
        {"West Lake, Hangzhou", 30.2590, 120.1300, "Hangzhou", "Zhejiang", "China"},
        {"Xiaoshan district", 30.1700, 120.2600, "Xiaoshan", "Zhejiang", "China"},
        {"the Bund, Shanghai", 31.2400, 121.4900, "Shanghai", "Shanghai Municipality", "China"},
        {"Notre-Dame, Paris", 48.8530, 2.3499, "Paris", "Île-de-France Region", "France"},
        {"across the date line, Fiji", -18.1416, 178.4419, "Suva", "Central", "Fiji"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = index.nearest(c.lat, c.lng);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->state, c.state);
        EXPECT_EQ(p->country, c.country);
        // A matching name is not enough, since cities share names; the answer must also lie within
        // 20 km of the point asked for.
        EXPECT_LT(kit::PlaceIndex::distanceMetres(c.lat, c.lng, p->latitude, p->longitude), 20000);
    }
}

TEST(PlaceIndexTest, NearestLooksAcrossTheDateLine) {
    const auto index = smallIndex();
    // 179.9 E is 8 degrees of longitude from Suva but 8.3 from Apia going west
    // across the meridian; a planar difference in longitude would say 351.
    auto p = index.nearest(-16.0, -179.9);
    ASSERT_TRUE(p);
    // Longitude -179.9 is the same meridian as 180.1, so Suva at 178.44 is 1.66 degrees away and
    // Apia at -171.77 is 8.13. Plain subtraction would put Suva 358.34 degrees off and pick Apia.
    EXPECT_EQ(p->name, "Suva");
    p = index.nearest(-14.0, -172.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Apia");
}

TEST(PlaceIndexTest, NearestRefusesWhatIsNotACoordinate) {
    const auto index = smallIndex();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Pairs are latitude, then longitude. A longitude past the limit is refused, not wrapped:
    // 180.5 does not become -179.5.
    const std::pair<double, double> bad[] = {{nan, 0}, {0, nan}, {inf, 0}, {90.0001, 0}, {-91, 0}, {0, 180.5}, {0, -181}};
    for (auto [lat, lng] : bad) EXPECT_FALSE(index.nearest(lat, lng)) << lat << "," << lng;
    // The limits themselves are valid coordinates.
    EXPECT_TRUE(index.nearest(90, 180));
    EXPECT_FALSE(kit::PlaceIndex({}).nearest(0, 0));
}

TEST(PlaceIndexTest, WithinABoxMostPopulousFirst) {
    const auto index = smallIndex();
    EXPECT_EQ(index.size(), 4u) << "the place without a coordinate is left out";
    struct Case {
        const char* what;
        kit::GeoBox box;
        std::size_t limit;
        std::vector<std::string> names;
    };
    // Boxes read south, west, north, east, and a limit of 0 means no limit. West greater than east
    // (170 to -170) is a box over the date line, while south greater than north is simply empty.
    const Case cases[] = {
        {"the whole world", {-90, -180, 90, 180}, 0, {"Suva", "Apia", "Nuku'alofa", "Longyearbyen"}},
        {"a limit keeps the largest", {-90, -180, 90, 180}, 2, {"Suva", "Apia"}},
        {"crossing the date line", {-25, 170, -10, -170}, 0, {"Suva", "Apia", "Nuku'alofa"}},
        {"west of the date line only", {-25, 170, -10, 180}, 0, {"Suva"}},
        {"edges count as inside", {-18.14, 178.44, -18.14, 178.44}, 0, {"Suva"}},
        {"just outside an edge", {-18.13, 178.44, -18.0, 178.5}, 0, {}},
        {"south above north", {10, -180, -10, 180}, 0, {}},
        {"not a number", {std::nan(""), -180, 90, 180}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (const auto& p : index.within(c.box, c.limit)) names.push_back(p.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST(PlaceIndexTest, TheCitiesAroundHangzhouForAMap) {
    const auto places = kit::PlaceIndex::shared().within({30.0, 119.9, 30.5, 120.5}, 5);
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front().name, "Hangzhou");
    for (std::size_t i = 1; i < places.size(); ++i) EXPECT_GE(places[i - 1].population, places[i].population);
}

TEST(PlaceIndexTest, DistanceOfKnownPairs) {
    // One degree of arc on a sphere of radius 6371 km is 2 * pi * 6371000 / 360, about 111194.9 m.
    EXPECT_NEAR(kit::PlaceIndex::distanceMetres(0, 0, 0, 1), 111195, 1);
    // The raw difference is 359 degrees but the short way round is 1, hence the same distance.
    EXPECT_NEAR(kit::PlaceIndex::distanceMetres(0, 179.5, 0, -179.5), 111195, 1);
    EXPECT_EQ(kit::PlaceIndex::distanceMetres(30, 120, 30, 120), 0);
}

}  // namespace

#include "platform/kit/location/Geocoder.h"

namespace {

TEST(PlaceGeocoderTest, PlacemarksFromTheNearestPlaceWithinReach) {
    kit::Place capital = place("Andorra la Vella", 42.5078, 1.5211, 20430);
    capital.state = "Andorra la Vella";
    capital.country = "Andorra";
    capital.countryCode = "AD";
    kit::Place bare = place("Nowhere Town", 10, 10, 1);
    const kit::PlaceIndex index({capital, bare});
    struct Case {
        const char* what;
        kit::LocationFix at;
        std::optional<std::string> city;
        std::vector<std::string> lines;
    };
    // In the first case state equals city, so three parts give two lines. The second point is
    // about 15.6 km from its place and still within reach; the third is 10 degrees of latitude,
    // some 1100 km, from the nearest one.
    const Case cases[] = {
        {"a repeated part is said once", {42.51, 1.52}, "Andorra la Vella", {"Andorra la Vella", "Andorra"}},
        {"a place without state or country", {10.1, 10.1}, "Nowhere Town", {"Nowhere Town"}},
        {"beyond reach: no placemark", {20, 10}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto marks = kit::PlaceGeocoder::lookUp(index, c.at);
        // Being out of reach is a successful lookup with an empty list, unlike the two errors
        // checked after the loop.
        ASSERT_TRUE(marks);
        ASSERT_EQ(marks->size(), c.city ? 1u : 0u);
        if (!c.city) continue;
        const auto& d = marks->front().addressDictionary;
        EXPECT_EQ(d.at("City").asText(), *c.city);
        std::vector<std::string> lines;
        for (const auto& l : d.at("FormattedAddressLines").asArray()) lines.push_back(l.asText());
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_FALSE(kit::PlaceGeocoder::lookUp(index, {std::nan(""), 0})) << "not a coordinate: an error";
    EXPECT_FALSE(kit::PlaceGeocoder::lookUp(kit::PlaceIndex({}), {0, 0})) << "no place names at all: an error";
}

}  // namespace
