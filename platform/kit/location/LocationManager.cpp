/*
 * Reports a fixed position to a weakly held delegate, through one immediate delivery and then a
 * repeating timer. Each delivery asks for the position afresh, so a changed setting shows at the
 * next tick. The set position is shared by all managers under a mutex and wins over the
 * environment.
 */
#include "platform/kit/location/LocationManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/kit/runtime/WeakCallback.h"

namespace kit {

namespace {

std::mutex positionMutex;
std::optional<LocationFix> setPositionValue;

}  // namespace

LocationManager::~LocationManager() {
    first_.cancel();
    if (timer_) timer_->invalidate();
}

void LocationManager::setPosition(std::optional<LocationFix> position) {
    std::lock_guard lock(positionMutex);
    setPositionValue = position;
}

std::optional<LocationFix> LocationManager::currentPosition(LocationError* error) {
    {
        std::lock_guard lock(positionMutex);
        if (setPositionValue) return setPositionValue;
    }
    auto fail = [&](int code, std::string message) -> std::optional<LocationFix> {
        if (error) *error = {code, std::move(message)};
        return std::nullopt;
    };
    const char* env = std::getenv("VYR_LOCATION");
    if (!env || !*env) return fail(LocationError::LocationUnknown, "no position is known (VYR_LOCATION is not set)");
    const std::string value = env;
    if (value == "denied") return fail(LocationError::Denied, "access to the position was refused");
    double lat = 0, lng = 0;
    char tail = 0;
    // Exactly two conversions must succeed: "30.5,120.1" gives 2, but "30.5,120.1x" also fills
    // tail, gives 3 and is refused. The finite checks catch NaN, which would pass the range
    // comparisons.
    if (std::sscanf(value.c_str(), "%lf , %lf %c", &lat, &lng, &tail) != 2 || !std::isfinite(lat) ||
        !std::isfinite(lng) || lat < -90 || lat > 90 || lng < -180 || lng > 180)
        return fail(LocationError::LocationUnknown, "VYR_LOCATION is no latitude,longitude: " + value);
    return LocationFix{lat, lng};
}

void LocationManager::startUpdatingLocation() {
    // The timer doubles as the running flag, so a second start neither doubles the deliveries nor
    // restarts the interval.
    if (timer_) return;
    first_ = RunLoop::main().after(0, weakCallback(*this, &LocationManager::deliver));
    timer_ = RunLoop::main().scheduleTimer(kUpdateInterval, weakCallback(*this, &LocationManager::deliver));
}

void LocationManager::stopUpdatingLocation() {
    first_.cancel();
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void LocationManager::deliver() {
    auto delegate = delegate_.lock();
    if (!delegate) {
        stopUpdatingLocation();  // nobody to tell
        return;
    }
    LocationError error;
    auto fix = currentPosition(&error);
    if (!fix) {
        // A failure ends the updates, as a refused or absent service does.
        stopUpdatingLocation();
        delegate->didFailWithError(*this, error);
        return;
    }
    const auto old = last_;
    // last_ survives a stop, so the first fix after a restart still carries the earlier one as
    // old; only the very first has none.
    last_ = fix;
    delegate->didUpdateToLocation(*this, *fix, old);
}

}  // namespace kit
