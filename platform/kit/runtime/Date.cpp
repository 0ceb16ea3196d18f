/*
 * Gives wall-clock time from the system clock, or from a replacement function that a mutex guards.
 */
#include "platform/kit/runtime/Date.h"

#include <chrono>
#include <mutex>

namespace kit {
namespace {
std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}
std::function<Date()>& provider() {
    static std::function<Date()> p;
    return p;
}
}  // namespace

Date Date::now() {
    {
        std::lock_guard<std::mutex> lock(providerMutex());
        // The provider runs with the mutex held, so it must not call now() or setNowProvider()
        // itself.
        if (provider()) return provider()();
    }
    auto t = std::chrono::system_clock::now().time_since_epoch();
    return Date{std::chrono::duration<double>(t).count()};
}

// 4001-01-01T00:00:00Z
Date Date::distantFuture() { return Date{64092211200.0}; }

void Date::setNowProvider(std::function<Date()> p) {
    std::lock_guard<std::mutex> lock(providerMutex());
    provider() = std::move(p);
}

}  // namespace kit
