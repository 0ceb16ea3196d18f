#include "monitor/location/AJLocationManager.h"

#include "monitor/location/TransformCorrdinate.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/WeakCallback.h"

AJLocationManager::AJLocationManager()
    : locationManager_(std::make_shared<kit::LocationManager>()),
      geocoderFactory_([] { return std::make_shared<kit::PlaceGeocoder>(); }) {}

std::shared_ptr<AJLocationManager> AJLocationManager::make() {
    auto manager = std::shared_ptr<AJLocationManager>(new AJLocationManager());
    manager->locationManager_->setDelegate(manager);
    // The desktop's location service has no system version to ask; authorisation is asked for always.
    manager->locationManager_->requestWhenInUseAuthorization();
    return manager;
}

std::shared_ptr<AJLocationManager> AJLocationManager::shareLocation() {
    static kit::OnceFlag once;
    static std::shared_ptr<AJLocationManager> shared;
    kit::callOnce(once, [] { shared = make(); });
    return shared;
}

void AJLocationManager::getLocationCoordinate(LocationBlock locationBlock) {
    locationBlock_ = std::move(locationBlock);
    startLocation();
}

void AJLocationManager::getLocationCoordinate(LocationBlock locationBlock, TextBlock addressBlock) {
    locationBlock_ = std::move(locationBlock);
    addressBlock_ = std::move(addressBlock);
    startLocation();
}

void AJLocationManager::getLocationCoordinate(LocationBlock locationBlock, ErrorBlock errorBlock) {
    locationBlock_ = std::move(locationBlock);
    errorBlock_ = std::move(errorBlock);
    startLocation();
}

void AJLocationManager::getLocationCoordinate(LocationBlock locationBlock, TextBlock addressBlock,
                                              ErrorBlock errorBlock) {
    locationBlock_ = std::move(locationBlock);
    addressBlock_ = std::move(addressBlock);
    errorBlock_ = std::move(errorBlock);
    startLocation();
}

void AJLocationManager::getAddress(TextBlock addressBlock, ErrorBlock errorBlock) {
    addressBlock_ = std::move(addressBlock);
    errorBlock_ = std::move(errorBlock);
    startLocation();
}

void AJLocationManager::getCity(TextBlock cityBlock) {
    cityBlock_ = std::move(cityBlock);
    startLocation();
}

void AJLocationManager::getCity(TextBlock cityBlock, ErrorBlock errorBlock) {
    cityBlock_ = std::move(cityBlock);
    errorBlock_ = std::move(errorBlock);
    startLocation();
}

void AJLocationManager::startLocation() { locationManager_->startUpdatingLocation(); }

void AJLocationManager::stopLocation() { locationManager_->stopUpdatingLocation(); }

void AJLocationManager::didUpdateToLocation(kit::LocationManager&, const kit::LocationFix& newLocation,
                                            const std::optional<kit::LocationFix>&) {
    lastCoordinate_ = TransformCorrdinate::GPSLocToGoogleLoc({newLocation.latitude, newLocation.longitude});
    auto geocoder = geocoderFactory_ ? geocoderFactory_() : nullptr;
    if (!geocoder) return;
    // The geocoder is held by its own completion until it has answered.
    geocoder->reverseGeocodeLocation(
        {lastCoordinate_.latitude, lastCoordinate_.longitude},
        [weak = weak_from_this(), geocoder](const std::vector<kit::Placemark>& placemarks,
                                            const std::optional<kit::LocationError>& error) {
            if (auto self = weak.lock()) self->geocodeFinished(placemarks, error);
        });
}

std::string AJLocationManager::addressOf(const kit::Dictionary& address) {
    auto it = address.find("FormattedAddressLines");
    if (it == address.end() || !it->second.isArray()) return kNoAddress;
    std::string text;
    for (const auto& line : it->second.asArray()) {
        if (!text.empty()) text += ", ";
        text += line.asText();
    }
    return text;
}

std::string AJLocationManager::cityOf(const kit::Dictionary& address) {
    for (const char* key : {"SubAdministrativeArea", "City", "Country"}) {
        auto it = address.find(key);
        if (it != address.end() && it->second.isText()) return it->second.asText();
    }
    return kNoCity;
}

void AJLocationManager::geocodeFinished(const std::vector<kit::Placemark>& placemarks,
                                        const std::optional<kit::LocationError>& error) {
    if (error) return;  // the next fix tries again
    if (!placemarks.empty()) {
        const auto& address = placemarks.front().addressDictionary;
        lastAddress_ = addressOf(address);
        lastCity_ = cityOf(address);
    }
    stopLocation();
    // Each block is taken out before it runs, so one that asks again keeps its new request.
    if (auto city = std::exchange(cityBlock_, nullptr)) city(lastCity_);
    if (auto location = std::exchange(locationBlock_, nullptr)) location(lastCoordinate_);
    if (auto address = std::exchange(addressBlock_, nullptr)) address(lastAddress_);
}

void AJLocationManager::didFailWithError(kit::LocationManager&, const kit::LocationError& error) {
    if (auto block = std::exchange(errorBlock_, nullptr)) block(error);
    stopLocation();
}
