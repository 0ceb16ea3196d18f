#pragma once
// Named notifications, delivered synchronously on the posting thread to every
// observer of the name (and, when an observer asked for one, of the sender).
// An observer may be tied to an owner held by a weak pointer: once the owner is
// gone the observer is dropped and never called. Observers can be added and
// removed from inside a delivery.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kit/runtime/Value.h"

namespace kit {

struct Notification {
    std::string name;
    Value object;                 // e.g. the boolean of "loginStateChange"
    const void* sender = nullptr; // the posting object, when it is not a value
    Dictionary userInfo;
};

class NotificationCenter {
public:
    using ObserverId = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // sender == nullptr observes every sender of the name.
    ObserverId addObserver(const std::string& name, Handler handler, const void* sender = nullptr);
    // Tied to owner: dropped automatically once owner expires.
    ObserverId addObserver(std::weak_ptr<const void> owner, const std::string& name, Handler handler,
                           const void* sender = nullptr);
    // Tagged with an owner key (typically `this`) for removeObserversOf.
    ObserverId addObserverFor(const void* ownerKey, const std::string& name, Handler handler,
                              const void* sender = nullptr);

    void removeObserver(ObserverId id);
    // Every observer tagged with this owner key (what a destructor calls).
    void removeObserversOf(const void* ownerKey);
    void removeObserversOf(const void* ownerKey, const std::string& name);

    void post(const Notification& n);
    void post(const std::string& name, Value object = {}, Dictionary userInfo = {}, const void* sender = nullptr);

    size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        ObserverId id;
        std::string name;
        const void* sender;
        const void* ownerKey;
        bool tiedToOwner;
        std::weak_ptr<const void> owner;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mu_;
    std::vector<Entry> entries_;
    ObserverId next_ = 1;
};

}  // namespace kit
