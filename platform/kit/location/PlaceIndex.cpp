/*
 * Loads city records from libgeonames into a vector sorted by falling population and answers both
 * questions by scanning it. The constructor drops places with unusable coordinates and sorts once,
 * so the scans need no checks on stored places and within() can stop early. nearest() compares
 * great-circle distances, while within() compares plain latitude and longitude bounds. The
 * look-ups are const and leave the vector as the constructor left it, so they share it without a
 * lock.
 */
#include "platform/kit/location/PlaceIndex.h"

#include <geonames.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

namespace {

constexpr double kEarthRadiusMetres = 6371008.8;
constexpr double kPi = 3.141592653589793;

// Both ends of each range pass, so 180 and -180 are accepted although they name the same meridian.
bool validCoordinate(double lat, double lng) {
    return std::isfinite(lat) && std::isfinite(lng) && lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
}

std::string text(const char* s) { return s ? s : ""; }

std::vector<Place> loadGeoNames() {
    std::vector<Place> places;
    const gint n = geonames_get_n_cities();
    // A negative count converted to size_t would ask for a huge block, so it reserves nothing.
    places.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (gint i = 0; i < n; ++i) {
        GeonamesCity* city = geonames_get_city(i);
        if (!city) continue;
        Place p;
        p.name = text(geonames_city_get_name(city));
        p.state = text(geonames_city_get_state(city));
        p.country = text(geonames_city_get_country(city));
        p.countryCode = text(geonames_city_get_country_code(city));
        p.latitude = geonames_city_get_latitude(city);
        p.longitude = geonames_city_get_longitude(city);
        p.population = geonames_city_get_population(city);
        // The strings were copied into p, so the city is freed before the check that may drop the
        // place.
        geonames_city_free(city);
        if (!p.name.empty() && validCoordinate(p.latitude, p.longitude)) places.push_back(std::move(p));
    }
    return places;
}

}  // namespace

PlaceIndex::PlaceIndex(std::vector<Place> places) : places_(std::move(places)) {
    std::erase_if(places_, [](const Place& p) { return !validCoordinate(p.latitude, p.longitude); });
    // Places of equal population keep the order in which they came.
    std::stable_sort(places_.begin(), places_.end(),
                     [](const Place& a, const Place& b) { return a.population > b.population; });
}

const PlaceIndex& PlaceIndex::shared() {
    // Never destroyed: a look-up still running on a worker when the process exits
    // would otherwise read a destroyed index.
    static const PlaceIndex* const index = new PlaceIndex(loadGeoNames());
    return *index;
}

double PlaceIndex::distanceMetres(double lat1, double lng1, double lat2, double lng2) {
    const double r = kPi / 180;
    const double dLat = (lat2 - lat1) * r;
    const double dLng = (lng2 - lng1) * r;
    // Haversine form: a is the squared sine of half the central angle. One degree of latitude
    // alone comes to about 111,195 metres.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * r) * std::cos(lat2 * r) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding can lift the root just above 1 for nearly opposite points, where asin would give
    // NaN.
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

// A plain scan: some 24,000 distances take well under a millisecond, and a
// location fix asks once.
std::optional<Place> PlaceIndex::nearest(double latitude, double longitude) const {
    if (!validCoordinate(latitude, longitude)) return std::nullopt;
    const Place* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Place& p : places_) {
        const double d = distanceMetres(latitude, longitude, p.latitude, p.longitude);
        // Strictly less, so of two equally distant places the more populous, met first, is kept.
        if (d < bestDistance) {
            bestDistance = d;
            best = &p;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

std::vector<Place> PlaceIndex::within(const GeoBox& box, std::size_t limit) const {
    std::vector<Place> found;
    if (!validCoordinate(box.south, box.west) || !validCoordinate(box.north, box.east) || box.south > box.north)
        return found;
    const bool wraps = box.west > box.east;
    for (const Place& p : places_) {
        if (p.latitude < box.south || p.latitude > box.north) continue;
        // With west 170 and east -170, longitude 175 passes the first test and -175 the second,
        // while 0 fails both.
        const bool inLng = wraps ? (p.longitude >= box.west || p.longitude <= box.east)
                                 : (p.longitude >= box.west && p.longitude <= box.east);
        if (!inLng) continue;
        found.push_back(p);
        // The scan runs from the most populous down, so the first matches are the ones to keep.
        if (limit != 0 && found.size() == limit) break;
    }
    return found;
}

}  // namespace kit
