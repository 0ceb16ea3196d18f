/*
 * Looks up and stores text sizes under one lock, handing sizes out as copies so that no pointer
 * into the entries outlives it.
 */
#include "VyrSDK/MessagingService/UI/conversations/TextSizeCache.h"

std::optional<kit::Size> TextSizeCache::find(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (const kit::Size* size = entries_.use(text)) return *size;
    return std::nullopt;
}

void TextSizeCache::keep(const std::string& text, kit::Size size) {
    // With zero capacity, the size test below would drop from an empty list.
    if (capacity_ == 0) return;
    std::lock_guard lock(mutex_);
    if (kit::Size* kept = entries_.use(text)) {
        *kept = size;
        return;
    }
    if (entries_.size() >= capacity_) entries_.dropOldest();
    entries_.add(text, size);
}

size_t TextSizeCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}
