#pragma once
// Offline place names: the cities of Debian's GeoNames data (libgeonames, about
// 24,000 places of 15,000 people or more), with no network.
//
// Two questions are answered: which place is nearest to a coordinate (reverse
// geocoding for the location manager) and which places lie inside a region
// (labels for a map). Coordinates are WGS-84 degrees as GeoNames gives them.
//
// `shared()` reads the data once, on first use, from any thread; the index is
// immutable afterwards, so every call is safe from any thread. A test can build
// its own index over places of its choosing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct Place {
    std::string name;         // "Hangzhou"
    std::string state;        // first-level division: "Zhejiang"; may be empty
    std::string country;      // "China"
    std::string countryCode;  // "CN"
    double latitude = 0;
    double longitude = 0;
    std::uint32_t population = 0;
};

// A latitude/longitude box. `west` greater than `east` means the box crosses
// the 180th meridian (west 170, east -170 is twenty degrees wide).
struct GeoBox {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;
};

class PlaceIndex {
public:
    explicit PlaceIndex(std::vector<Place> places);

    // Every GeoNames city; an empty index when the data cannot be read.
    static const PlaceIndex& shared();

    // The place at the shortest great-circle distance; nothing when the index
    // is empty or the coordinate is not a finite latitude in [-90, 90] and
    // longitude in [-180, 180].
    std::optional<Place> nearest(double latitude, double longitude) const;

    // Great-circle distance in metres (mean Earth radius).
    static double distanceMetres(double lat1, double lng1, double lat2, double lng2);

    // The places inside the box (edges included), most populous first, at most
    // `limit` of them (0: all). An inverted or non-finite box gives none.
    std::vector<Place> within(const GeoBox& box, std::size_t limit = 0) const;

    std::size_t size() const { return places_.size(); }

private:
    std::vector<Place> places_;  // most populous first
};

}  // namespace kit
