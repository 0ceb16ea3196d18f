/*
 * Keeps a mutex-guarded list of observers in registration order and delivers each notification to
 * the matching ones on the calling thread. A delivery first copies its targets under the lock,
 * then calls the handlers one by one with the lock released, so a handler may itself post, add or
 * remove. Owners held weakly are checked both when the targets are gathered and again just before
 * the call.
 */
#include "platform/kit/runtime/NotificationCenter.h"

#include <algorithm>

namespace kit {

NotificationCenter& NotificationCenter::defaultCenter() {
    // The object is never deleted, so code running during process exit can still reach it.
    static NotificationCenter* c = new NotificationCenter();
    return *c;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, Handler handler,
                                                               const void* sender) {
    std::lock_guard<std::mutex> lock(mu_);
    ObserverId id = next_++;
    entries_.push_back(Entry{id, name, sender, nullptr, false, {}, std::make_shared<Handler>(std::move(handler))});
    return id;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::weak_ptr<const void> owner,
                                                               const std::string& name, Handler handler,
                                                               const void* sender) {
    std::lock_guard<std::mutex> lock(mu_);
    ObserverId id = next_++;
    const void* key = nullptr;
    // An owner that has already expired leaves the key null. The entry is still stored and its id
    // returned, but the next post of any name erases it.
    if (auto o = owner.lock()) key = o.get();
    entries_.push_back(
        Entry{id, name, sender, key, true, std::move(owner), std::make_shared<Handler>(std::move(handler))});
    return id;
}

NotificationCenter::ObserverId NotificationCenter::addObserverFor(const void* ownerKey, const std::string& name,
                                                                  Handler handler, const void* sender) {
    std::lock_guard<std::mutex> lock(mu_);
    ObserverId id = next_++;
    entries_.push_back(Entry{id, name, sender, ownerKey, false, {}, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
}

void NotificationCenter::removeObserversOf(const void* ownerKey) {
    // Untagged observers have a null owner key, so without this check a null argument would remove
    // all of them.
    if (!ownerKey) return;
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(entries_, [&](const Entry& e) { return e.ownerKey == ownerKey; });
}

void NotificationCenter::removeObserversOf(const void* ownerKey, const std::string& name) {
    if (!ownerKey) return;
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(entries_, [&](const Entry& e) { return e.ownerKey == ownerKey && e.name == name; });
}

void NotificationCenter::post(const Notification& n) {
    struct Target {
        ObserverId id;
        bool tied;
        std::weak_ptr<const void> owner;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Target> targets;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Expired owners are swept here for every name, not just the posted one.
        std::erase_if(entries_, [](const Entry& e) { return e.tiedToOwner && e.owner.expired(); });
        for (const auto& e : entries_)
            if (e.name == n.name && (!e.sender || e.sender == n.sender))
                targets.push_back(Target{e.id, e.tiedToOwner, e.owner, e.handler});
    }
    for (auto& t : targets) {
        std::shared_ptr<const void> keepAlive;
        if (t.tied) {
            // The strong reference lasts until the end of this iteration, so the owner cannot be
            // destroyed on another thread while its handler runs.
            keepAlive = t.owner.lock();
            if (!keepAlive) continue;
        }
        {
            // An earlier observer of this delivery may have removed this one.
            std::lock_guard<std::mutex> lock(mu_);
            // Observers added during the delivery are not among the targets and first hear the
            // next post.
            if (std::none_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == t.id; }))
                continue;
        }
        (*t.handler)(n);
    }
}

void NotificationCenter::post(const std::string& name, Value object, Dictionary userInfo, const void* sender) {
    post(Notification{name, std::move(object), sender, std::move(userInfo)});
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        // Entries with an expired owner stay in the list until the next post, so they are left out
        // of the count here.
        return e.name == name && (!e.tiedToOwner || !e.owner.expired());
    }));
}

}  // namespace kit
