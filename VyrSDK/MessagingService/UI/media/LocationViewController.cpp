/*
 * Runs a map page that either shows one given position or finds the device's own and sends it. In
 * send mode each location fix goes to the geocoder, and an answer that is accepted sets the
 * address, moves the map and pin and enables the send button, which passes the pair to the
 * delegate and closes the page. Show mode skips all of that and places the pin once, while the
 * page loads. The map is created in viewDidLoad, so the methods that move the map or the pin must
 * not run before it.
 */
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"

#include "VyrSDK/MessagingService/UI/contacts/ChatBarItems.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/location/PlaceIndex.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

// The pin's coordinate is open to the page, which keeps one pin and moves it instead of making a
// new one for each fix.
class LocationViewController::Pin : public kit::MapAnnotation {
public:
    kit::MapCoordinate coordinate() const override { return coordinate_; }
    kit::MapCoordinate coordinate_;
};

LocationViewController::LocationViewController() : isSendLocation_(true) {}

// Show mode creates no location manager and no send button, so code shared by both modes has to
// test those pointers first.
LocationViewController::LocationViewController(kit::MapCoordinate location)
    : isSendLocation_(false), currentCoordinate_(location) {}

std::shared_ptr<LocationViewController> LocationViewController::initWithLocation(kit::MapCoordinate location) {
    return std::make_shared<LocationViewController>(location);
}

// Covers a page that goes away without popPage, for example when a screen below it is popped to.
LocationViewController::~LocationViewController() {
    if (locationManager_) locationManager_->stopUpdatingLocation();
}

void LocationViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setTitle("位置信息");

    auto backButton = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect(0, 0, 44, 44));
    backButton->setImage(kit::Image::named("Resource.bundle/images/Common/back.png"), kit::ControlState::Normal);
    backButton->setAccessibilityLabel("back");
    backButton->addTarget(kit::weakCallback(*this, [](LocationViewController& self, kit::Control&) { self.popPage(); }),
                          kit::ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(backButton));

    mapView_ = std::make_shared<kit::MapView>(view()->bounds());
    mapView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    mapView_->setDelegate(std::static_pointer_cast<LocationViewController>(sharedController()));
    // Turns centre and span into the south-west and north-east corners the index takes. A centre
    // of 30, 120 with spans of 0.01 asks for 29.995, 119.995 to 30.005, 120.005.
    mapView_->setPlaceSource([](const kit::MapRegion& shown) {
        const double halfLat = shown.span.latitudeDelta / 2, halfLng = shown.span.longitudeDelta / 2;
        std::vector<kit::MapPlaceLabel> names;
        for (const kit::Place& place : kit::PlaceIndex::shared().within(
                 {shown.center.latitude - halfLat, shown.center.longitude - halfLng,
                  shown.center.latitude + halfLat, shown.center.longitude + halfLng},
                 50))
            names.push_back({place.name, {place.latitude, place.longitude}});
        return names;
    });
    view()->addSubview(mapView_);

    // Show mode is finished here. The map must already exist, since the call sets its region and
    // adds the pin.
    if (!isSendLocation_) {
        removeToLocation(currentCoordinate_);
        return;
    }

    sendButton_ = ChatBarItems::textButton("发送");
    // Off until a position is named, and seen to be.
    sendButton_->setTitleColor(kit::Color::white(1, 0.5), kit::ControlState::Disabled);
    sendButton_->addTarget(
        kit::weakCallback(*this, [](LocationViewController& self, kit::Control&) { self.sendLocation(); }),
        kit::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(sendButton_));
    sendButton_->setEnabled(false);
    // Only puts up the waiting notice and disables the button; the location service itself starts
    // at the end of this method.
    startLocation();

    // A geocoder set earlier is kept. One must be in place before updates start, because fixes
    // that arrive without it are ignored.
    if (!geocoder_) geocoder_ = std::make_shared<kit::PlaceGeocoder>();
    locationManager_ = std::make_shared<kit::LocationManager>();
    locationManager_->setDelegate(std::static_pointer_cast<LocationViewController>(sharedController()));
    locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
}

void LocationViewController::startLocation() {
    if (isSendLocation_ && sendButton_) sendButton_->setEnabled(false);
    UIViewControllerHUD::showHudInView(*this, *view(), "正在定位...");
}

// Takes a position as the current one for both modes. The span of 0.01 degrees is about 1.1 km
// from north to south.
void LocationViewController::removeToLocation(kit::MapCoordinate coordinate) {
    UIViewControllerHUD::hideHud(*this);
    currentCoordinate_ = coordinate;
    const kit::MapRegion region{coordinate, {kSpan, kSpan}};
    mapView_->setRegion(mapView_->regionThatFits(region), true);
    if (isSendLocation_ && sendButton_) sendButton_->setEnabled(true);
    createAnnotationWithCoords(currentCoordinate_);
}

// The pin is taken off the map before its coordinate changes and added again afterwards, so the
// map never holds a pin whose position changes under it, nor two pins.
void LocationViewController::createAnnotationWithCoords(kit::MapCoordinate coordinate) {
    if (!annotation_) {
        annotation_ = std::make_shared<Pin>();
    } else {
        mapView_->removeAnnotation(annotation_);
    }
    annotation_->coordinate_ = coordinate;
    mapView_->addAnnotation(annotation_);
}

// If the delegate is gone, nothing is sent and the page still closes.
void LocationViewController::sendLocation() {
    if (auto delegate = delegate_.lock())
        delegate->sendLocationLatitude(currentCoordinate_.latitude, currentCoordinate_.longitude,
                                       addressString_.value_or(""));
    popPage();
}

void LocationViewController::popPage() {
    // No more fixes once the page is leaving: its answers would only be dropped.
    if (locationManager_) locationManager_->stopUpdatingLocation();
    if (auto nav = navigationController()) nav->popViewController(true);
}

void LocationViewController::mapViewDidUpdateUserLocation(const kit::LocationFix& location) {
    if (!geocoder_) return;
    // Numbers the requests from 1. If answer 2 comes first, appliedSerial_ becomes 2 and answer 1
    // is dropped, as 1 < 2. A failed or empty answer leaves appliedSerial_ alone, so an older good
    // answer can still be used.
    const uint64_t serial = ++geocodeSerial_;
    geocoder_->reverseGeocodeLocation(
        location, kit::weakCallback(*this, [serial, location](LocationViewController& self,
                                                              const std::vector<kit::Placemark>& placemarks,
                                                              const std::optional<kit::LocationError>& error) {
            if (error || placemarks.empty() || serial < self.appliedSerial_) return;
            self.appliedSerial_ = serial;
            const kit::Value* name = nullptr;
            if (auto it = placemarks.front().addressDictionary.find("Name");
                it != placemarks.front().addressDictionary.end())
                name = &it->second;
            // Set before the call below, which enables sending, so that the address and the
            // position always come from the same fix. A placemark without a "Name" gives an empty
            // address.
            self.addressString_ = name ? name->asText() : std::string();
            self.removeToLocation({location.latitude, location.longitude});
        }));
}

// Updates are not stopped here, so a later fix can still bring a position, and one already found
// stays ready to send.
void LocationViewController::mapViewDidFailToLocateUser(const kit::LocationError&) {
    UIViewControllerHUD::showHint(*this, "定位失败");
}

void LocationViewController::didUpdateToLocation(kit::LocationManager&, const kit::LocationFix& newLocation,
                                                 const std::optional<kit::LocationFix>&) {
    mapViewDidUpdateUserLocation(newLocation);
}

void LocationViewController::didFailWithError(kit::LocationManager&, const kit::LocationError& error) {
    mapViewDidFailToLocateUser(error);
}
