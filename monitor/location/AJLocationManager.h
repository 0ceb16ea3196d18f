#pragma once
// The shared location manager: asks for the device's position, converts each
// fix from WGS-84 to GCJ-02, reverse-geocodes it to the nearest place, and
// hands the coordinate, the address text and the city to the blocks the
// caller gave, each at most once: the first geocode that completes without an
// error stops the updates and calls the city, coordinate and address blocks,
// in that order, each cleared before it is called (so a block may ask again).
// A failure of the location service goes to the error block, once, and stops
// the updates. A geocode error is not reported; the next fix tries again.
//
// Main thread only. Callbacks reach a manager only while it lives.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/LocationCoordinate2D.h"
#include "platform/kit/location/Geocoder.h"
#include "platform/kit/location/LocationManager.h"

class AJLocationManager : public kit::LocationManagerDelegate,
                          public std::enable_shared_from_this<AJLocationManager> {
public:
    static constexpr const char* kNoAddress = "Address Not founded";
    static constexpr const char* kNoCity = "City Not founded";

    using LocationBlock = std::function<void(const LocationCoordinate2D& coordinate)>;
    // The text, or nothing before any geocode has given one.
    using TextBlock = std::function<void(const std::optional<std::string>& text)>;
    using ErrorBlock = std::function<void(const kit::LocationError& error)>;
    using GeocoderFactory = std::function<std::shared_ptr<kit::Geocoder>()>;

    static std::shared_ptr<AJLocationManager> shareLocation();
    // A manager of its own (the shared one is made the same way).
    static std::shared_ptr<AJLocationManager> make();

    void getLocationCoordinate(LocationBlock locationBlock);
    void getLocationCoordinate(LocationBlock locationBlock, TextBlock addressBlock);
    void getLocationCoordinate(LocationBlock locationBlock, ErrorBlock errorBlock);
    void getLocationCoordinate(LocationBlock locationBlock, TextBlock addressBlock, ErrorBlock errorBlock);
    void getAddress(TextBlock addressBlock, ErrorBlock errorBlock);
    void getCity(TextBlock cityBlock);
    void getCity(TextBlock cityBlock, ErrorBlock errorBlock);

    void startLocation();
    void stopLocation();

    LocationCoordinate2D lastCoordinate() const { return lastCoordinate_; }
    const std::optional<std::string>& lastCity() const { return lastCity_; }
    const std::optional<std::string>& lastAddress() const { return lastAddress_; }
    void setLastCoordinate(LocationCoordinate2D c) { lastCoordinate_ = c; }
    void setLastCity(std::optional<std::string> city) { lastCity_ = std::move(city); }
    void setLastAddress(std::optional<std::string> address) { lastAddress_ = std::move(address); }
    void setLocationBlock(LocationBlock b) { locationBlock_ = std::move(b); }
    void setCityBlock(TextBlock b) { cityBlock_ = std::move(b); }
    void setAddressBlock(TextBlock b) { addressBlock_ = std::move(b); }
    void setErrorBlock(ErrorBlock b) { errorBlock_ = std::move(b); }

    kit::LocationManager& locationManager() { return *locationManager_; }
    // Where each fix's geocoder comes from (a new one per fix); the place index by default.
    void setGeocoderFactory(GeocoderFactory factory) { geocoderFactory_ = std::move(factory); }

    void didUpdateToLocation(kit::LocationManager& manager, const kit::LocationFix& newLocation,
                             const std::optional<kit::LocationFix>& oldLocation) override;
    void didFailWithError(kit::LocationManager& manager, const kit::LocationError& error) override;

    // City and address texts of a placemark's address dictionary.
    static std::string addressOf(const kit::Dictionary& address);
    static std::string cityOf(const kit::Dictionary& address);

private:
    AJLocationManager();
    void geocodeFinished(const std::vector<kit::Placemark>& placemarks, const std::optional<kit::LocationError>& error);

    std::shared_ptr<kit::LocationManager> locationManager_;
    GeocoderFactory geocoderFactory_;
    std::optional<std::string> lastCity_;
    std::optional<std::string> lastAddress_;
    LocationBlock locationBlock_;
    TextBlock cityBlock_;
    TextBlock addressBlock_;
    ErrorBlock errorBlock_;
    LocationCoordinate2D lastCoordinate_;
};
