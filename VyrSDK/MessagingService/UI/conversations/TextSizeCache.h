#pragma once
// The sizes of texts once laid out, so that a text measured again is looked
// up. Bounded: when full, the text used least recently goes to make room, so
// the texts in use (the rows of an open chat) stay while old ones leave.
//
// Threads: any; one lock guards it.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "VyrSDK/MessagingService/UI/conversations/RecentlyUsed.h"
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
    const size_t capacity_;
    mutable std::mutex mutex_;
    RecentlyUsed<kit::Size> entries_;
};
