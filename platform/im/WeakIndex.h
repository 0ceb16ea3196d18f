#pragma once
// Records by key, held weakly, so that every holder sees one record per key.
// The keys of records no one holds any more are swept out whenever the index
// has doubled since the last sweep: it never holds more than twice the live
// records (and at least its floor), however many keys the server names.
// Not locked: its owner's lock guards it.

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>

namespace im::detail {

template <class Key, class T>
class WeakIndex {
public:
    static constexpr size_t kFloor = 64;

    // The record of key while anyone holds it; else `made` becomes it.
    std::shared_ptr<T> intern(const Key& key, const std::shared_ptr<T>& made) {
        auto& slot = slotOf(key);
        if (auto live = slot.lock()) return live;
        slot = made;
        return made;
    }
    // The record of key while anyone holds it; else one made by make() becomes it.
    template <class Make>
    std::shared_ptr<T> findOrMake(const Key& key, Make make) {
        auto& slot = slotOf(key);
        if (auto live = slot.lock()) return live;
        std::shared_ptr<T> made = make();
        slot = made;
        return made;
    }
    // The record of key while anyone holds it, else null; nothing is made.
    std::shared_ptr<T> find(const Key& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : it->second.lock();
    }
    // Each live record, with its key.
    template <class Fn>
    void forEach(Fn fn) const {
        for (const auto& [key, weak] : map_)
            if (auto live = weak.lock()) fn(key, live);
    }
    size_t size() const { return map_.size(); }
    void clear() {
        map_.clear();
        sweepAt_ = kFloor;
    }

private:
    std::weak_ptr<T>& slotOf(const Key& key) {
        if (map_.size() >= sweepAt_) {
            std::erase_if(map_, [](const auto& kv) { return kv.second.expired(); });
            sweepAt_ = std::max(kFloor, 2 * map_.size());
        }
        return map_[key];
    }

    std::map<Key, std::weak_ptr<T>> map_;
    size_t sweepAt_ = kFloor;
};

}  // namespace im::detail
