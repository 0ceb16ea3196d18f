#pragma once
// The map page of location messages. Show mode: a given position with a pin.
// Send mode: follows the device's position, names it by reverse geocoding and,
// on "发送", hands position and name to its delegate and closes.
//
// The position comes from the location service; each fix is geocoded anew and
// only a fix that geocodes moves the map. Geocoder answers arrive on the main
// loop and may come out of order: an answer older than the one last applied
// is dropped, so the pin always shows the newest named position.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/location/Geocoder.h"
#include "platform/kit/location/LocationManager.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/MapView.h"
#include "platform/kit/ui/ViewController.h"

class LocationViewDelegate {
public:
    virtual ~LocationViewDelegate() = default;
    virtual void sendLocationLatitude(double latitude, double longitude, const std::string& address) = 0;
};

class LocationViewController : public kit::ViewController,
                               public kit::MapViewDelegate,
                               public kit::LocationManagerDelegate {
public:
    static constexpr double kSpan = 0.01;

    // Send mode.
    LocationViewController();
    // Show mode for `location`.
    explicit LocationViewController(kit::MapCoordinate location);
    static std::shared_ptr<LocationViewController> initWithLocation(kit::MapCoordinate location);
    ~LocationViewController() override;

    bool isSendMode() const { return isSendLocation_; }
    // Held weakly.
    void setDelegate(std::weak_ptr<LocationViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // The place namer (the offline place index when none is set); set before the page loads.
    void setGeocoder(std::shared_ptr<kit::Geocoder> geocoder) { geocoder_ = std::move(geocoder); }

    const std::optional<std::string>& addressString() const { return addressString_; }
    kit::MapCoordinate currentCoordinate() const { return currentCoordinate_; }
    std::shared_ptr<kit::MapView> mapView() const { return mapView_; }
    std::shared_ptr<kit::Button> sendButton() const { return sendButton_; }

    void viewDidLoad() override;

    void startLocation();
    void removeToLocation(kit::MapCoordinate coordinate);
    void createAnnotationWithCoords(kit::MapCoordinate coordinate);
    void sendLocation();

    // The user's position as the map learns it, and the failure to learn it.
    void mapViewDidUpdateUserLocation(const kit::LocationFix& location);
    void mapViewDidFailToLocateUser(const kit::LocationError& error);

    // ---- location service
    void didUpdateToLocation(kit::LocationManager&, const kit::LocationFix& newLocation,
                             const std::optional<kit::LocationFix>&) override;
    void didFailWithError(kit::LocationManager&, const kit::LocationError& error) override;

private:
    class Pin;
    void popPage();

    bool isSendLocation_;
    kit::MapCoordinate currentCoordinate_;
    std::optional<std::string> addressString_;
    std::weak_ptr<LocationViewDelegate> delegate_;
    std::shared_ptr<kit::Geocoder> geocoder_;
    std::shared_ptr<kit::LocationManager> locationManager_;
    std::shared_ptr<kit::MapView> mapView_;
    std::shared_ptr<Pin> annotation_;
    std::shared_ptr<kit::Button> sendButton_;
    uint64_t geocodeSerial_ = 0;   // requests made
    uint64_t appliedSerial_ = 0;   // newest request whose answer moved the map
};
