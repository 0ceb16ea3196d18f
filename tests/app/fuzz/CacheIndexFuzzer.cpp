// Starts a cache on an arbitrary index file: whatever "cache.plist" holds, the
// start-up must neither crash nor touch a file outside the cache folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/MyCache.h"
#include "platform/kit/storage/FileManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One folder for the whole run, removed at exit.
    static const struct Folder {
        std::string path;
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "vyr-cache-fuzz-XXXXXX").string();
            path = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp/vyr-cache-fuzz");
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder;
    const std::string root = folder.path + "/0";
    kit::FileManager::createDirectory(root);
    kit::FileManager::writeFileAtomically(root + "/cache.plist", std::span<const uint8_t>(data, size));
    MyCache cache(root);
    for (const auto& key : cache.allKeys()) {
        (void)cache.hasCacheForKey(key);
        (void)cache.userDataForKey(key);
    }
    (void)cache.frozenCacheInfo();
    return 0;
}
