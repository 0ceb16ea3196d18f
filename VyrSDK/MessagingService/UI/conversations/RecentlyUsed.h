#pragma once
// Values kept by a text key in the order they were last used, for a cache that
// lets the least recently used go first. The owner bounds it (by count or by
// what the values cost) and guards it.

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

template <class Value>
class RecentlyUsed {
public:
    // The value kept for `key`, now the most recently used; nullptr when none is kept.
    Value* use(std::string_view key) {
        auto it = byKey_.find(key);
        if (it == byKey_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->value;
    }
    // Keeps `value` for `key` as the most recently used; false, and nothing changes, when one is kept.
    bool add(std::string key, Value value) {
        if (byKey_.count(key)) return false;
        order_.push_front({std::move(key), std::move(value)});
        byKey_.emplace(order_.front().key, order_.begin());
        return true;
    }
    // Lets the least recently used go; its value. Not on an empty one.
    Value dropOldest() {
        Value oldest = std::move(order_.back().value);
        byKey_.erase(order_.back().key);
        order_.pop_back();
        return oldest;
    }
    size_t size() const { return order_.size(); }
    void clear() {
        byKey_.clear();
        order_.clear();
    }

private:
    struct Entry {
        std::string key;
        Value value;
    };
    std::list<Entry> order_;  // the most recently used first
    // Keyed by the entry's own key, which stays where it is while the entry lives.
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> byKey_;
};
