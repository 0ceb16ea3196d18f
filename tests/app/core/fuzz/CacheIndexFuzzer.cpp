// A cache's start-up over arbitrary index bytes, parsed in memory: whatever
// "cache.plist" holds, reading it must neither crash nor name a file to remove
// outside the cache folder, and what it keeps must be an index that saves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "app/core/MyCache.h"
#include "platform/kit/storage/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = "/cache-root/0";
    auto loaded = MyCache::readIndex(std::span<const uint8_t>(data, size), root, kit::Date{1.7e9});
    for (const auto& file : loaded.expiredFiles) {
        if (file.compare(0, root.size() + 1, root + "/") != 0 || file.find("/../") != std::string::npos ||
            file.find("/./") != std::string::npos || file.ends_with("/cache.plist"))
            std::abort();
    }
    if (loaded.damaged && !loaded.entries.empty()) std::abort();
    if (!kit::PropertyList::write(kit::Value(loaded.entries), kit::PropertyListFormat::Xml)) std::abort();
    return 0;
}
