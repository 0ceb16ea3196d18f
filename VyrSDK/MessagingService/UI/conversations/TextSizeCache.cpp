#include "VyrSDK/MessagingService/UI/conversations/TextSizeCache.h"

std::optional<kit::Size> TextSizeCache::find(const std::string& text) {
    std::lock_guard lock(mutex_);
    auto it = byText_.find(text);
    if (it == byText_.end()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->second;
}

void TextSizeCache::keep(const std::string& text, kit::Size size) {
    if (capacity_ == 0) return;
    std::lock_guard lock(mutex_);
    if (auto it = byText_.find(text); it != byText_.end()) {
        it->second->second = size;
        entries_.splice(entries_.begin(), entries_, it->second);
        return;
    }
    if (entries_.size() >= capacity_) {
        byText_.erase(entries_.back().first);
        entries_.pop_back();
    }
    entries_.emplace_front(text, size);
    byText_.emplace(entries_.front().first, entries_.begin());
}

size_t TextSizeCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}
