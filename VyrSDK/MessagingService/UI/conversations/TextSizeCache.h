#pragma once
// The sizes of texts once laid out, so that a text measured again is looked
// up. Bounded: when full, the text used least recently goes to make room, so
// the texts in use (the rows of an open chat) stay while old ones leave.
//
// Threads: any; one lock guards it.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/kit/graphics/Geometry.h"

class TextSizeCache {
public:
    explicit TextSizeCache(size_t capacity) : capacity_(capacity) {}
    TextSizeCache(const TextSizeCache&) = delete;
    TextSizeCache& operator=(const TextSizeCache&) = delete;

    // The kept size of `text`, now the most recently used; nothing when none is kept.
    std::optional<kit::Size> find(const std::string& text);
    // Keeps `size` for `text` as the most recently used.
    void keep(const std::string& text, kit::Size size);
    size_t count() const;
    size_t capacity() const { return capacity_; }

private:
    using Entries = std::list<std::pair<std::string, kit::Size>>;  // the most recently used first

    const size_t capacity_;
    mutable std::mutex mutex_;
    Entries entries_;
    // Keyed by the entry's own text, which stays where it is while the entry lives.
    std::unordered_map<std::string_view, Entries::iterator> byText_;
};
