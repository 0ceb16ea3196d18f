#pragma once
// Where the device is, as a phone's location service reports it: fixes in
// WGS-84 degrees to a delegate on the main loop, from the moment updates start
// until they stop (one at once, then one a second), or a failure.
//
// A desktop has no satellite receiver, so the position is a fixed one: the
// one the program sets (`setPosition`, the demo), else the environment's
// VYR_LOCATION ("30.2741,120.1551"; "denied" refuses access). Without either,
// or with a value that is no coordinate, starting updates reports a failure.
//
// Everything runs on the main thread. The delegate is held weakly.

#include <memory>
#include <optional>
#include <string>

#include "platform/kit/runtime/RunLoop.h"

namespace kit {

struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationFix&) const = default;
};

struct LocationError {
    enum Code { LocationUnknown = 0, Denied = 1, GeocodeFailed = 8 };
    int code = LocationUnknown;
    std::string message;
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateToLocation(LocationManager& /*manager*/, const LocationFix& /*newLocation*/,
                                     const std::optional<LocationFix>& /*oldLocation*/) {}
    virtual void didFailWithError(LocationManager& /*manager*/, const LocationError& /*error*/) {}
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    static constexpr double kUpdateInterval = 1.0;

    LocationManager() = default;
    ~LocationManager();

    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    void requestWhenInUseAuthorization() { authorizationRequested_ = true; }
    bool authorizationRequested() const { return authorizationRequested_; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return timer_ != nullptr; }

    // The position every manager reports from now on; nothing: the environment's again.
    static void setPosition(std::optional<LocationFix> position);
    // The position the next fix will carry, or the failure it will be.
    static std::optional<LocationFix> currentPosition(LocationError* error = nullptr);

private:
    void deliver();

    std::weak_ptr<LocationManagerDelegate> delegate_;
    bool authorizationRequested_ = false;
    std::shared_ptr<Timer> timer_;
    CancelToken first_;
    std::optional<LocationFix> last_;
};

}  // namespace kit
