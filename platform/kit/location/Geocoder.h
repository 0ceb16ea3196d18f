#pragma once
// Reverse geocoding: the placemarks of a coordinate, each with an address
// dictionary in the keys a phone's geocoder uses ("Name", "City", "State",
// "Country", "CountryCode", "FormattedAddressLines").
//
// `PlaceGeocoder` answers from the offline place index: the nearest place
// within kMaxDistanceMetres, else no placemark (open sea, empty land). The
// look-up runs on a worker; the completion runs on the main loop.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kit/location/LocationManager.h"
#include "platform/kit/runtime/Value.h"

namespace kit {

class PlaceIndex;

struct Placemark {
    Dictionary addressDictionary;
};

class Geocoder {
public:
    using Completion =
        std::function<void(const std::vector<Placemark>& placemarks, const std::optional<LocationError>& error)>;
    virtual ~Geocoder() = default;
    virtual void reverseGeocodeLocation(const LocationFix& location, Completion completion) = 0;
};

class PlaceGeocoder : public Geocoder {
public:
    static constexpr double kMaxDistanceMetres = 100000;

    PlaceGeocoder();  // over PlaceIndex::shared()
    explicit PlaceGeocoder(std::shared_ptr<const PlaceIndex> index);

    void reverseGeocodeLocation(const LocationFix& location, Completion completion) override;

    // The look-up itself, on the calling thread.
    static std::optional<std::vector<Placemark>> lookUp(const PlaceIndex& index, const LocationFix& location);

private:
    std::shared_ptr<const PlaceIndex> index_;
};

}  // namespace kit
