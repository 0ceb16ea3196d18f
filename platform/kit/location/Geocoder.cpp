/*
 * Turns a coordinate into address dictionaries using the nearest entry of a place index. A request
 * searches on the global queue, then hops to the main queue, where the completion receives either
 * placemarks or an error.
 */
#include "platform/kit/location/Geocoder.h"

#include "platform/kit/location/PlaceIndex.h"
#include "platform/kit/runtime/DispatchQueue.h"

namespace kit {

PlaceGeocoder::PlaceGeocoder() = default;

PlaceGeocoder::PlaceGeocoder(std::shared_ptr<const PlaceIndex> index) : index_(std::move(index)) {}

// Two empty outcomes differ: nullopt means the search could not be made (empty index or no valid
// coordinate) and becomes an error, while an empty vector means the nearest place is too far away
// and counts as success.
std::optional<std::vector<Placemark>> PlaceGeocoder::lookUp(const PlaceIndex& index, const LocationFix& location) {
    if (index.size() == 0) return std::nullopt;
    auto place = index.nearest(location.latitude, location.longitude);
    if (!place) return std::nullopt;  // not a coordinate
    std::vector<Placemark> found;
    if (PlaceIndex::distanceMetres(location.latitude, location.longitude, place->latitude, place->longitude) >
        kMaxDistanceMetres)
        return found;
    Array lines;
    for (const std::string* part : {&place->name, &place->state, &place->country}) {
        if (part->empty()) continue;
        // Skips a part equal to the last line kept, so a city state with name and country both
        // "Singapore" and no state gets one line.
        if (!lines.empty() && lines.back().asText() == *part) continue;
        lines.emplace_back(*part);
    }
    Placemark mark;
    mark.addressDictionary = {{"Name", place->name}, {"City", place->name}, {"FormattedAddressLines", lines}};
    if (!place->state.empty()) mark.addressDictionary["State"] = place->state;
    if (!place->country.empty()) mark.addressDictionary["Country"] = place->country;
    if (!place->countryCode.empty()) mark.addressDictionary["CountryCode"] = place->countryCode;
    found.push_back(std::move(mark));
    return found;
}

void PlaceGeocoder::reverseGeocodeLocation(const LocationFix& location, Completion completion) {
    // The shared index is captured by value instead of through this, so the geocoder may be
    // destroyed while a request is pending.
    globalQueue().async([index = index_, location, completion = std::move(completion)] {
        const PlaceIndex& places = index ? *index : PlaceIndex::shared();
        auto found = lookUp(places, location);
        mainQueue().async([found = std::move(found), completion] {
            if (!completion) return;
            if (found) completion(*found, std::nullopt);
            else completion({}, LocationError{LocationError::GeocodeFailed, "no place names for this coordinate"});
        });
    });
}

}  // namespace kit
