#pragma once
// Fetches the platform's notices of some groups, carries this device's read
// flags over from the user's cached list (by notice id, the first equal cached
// notice deciding), keeps the new list whole in the disk cache per user, and
// reports it with its number of unread notices. A record without an id (what
// empty lists on the wire read as) is no notice and is left out.
//
// Threads: the cached list is read on the caller's thread; the platform
// exchange blocks a worker of the default global queue; the completion runs on
// the main queue, except for an empty user name, which is answered at once on
// the caller's thread.
//
// The user name comes from outside and becomes a file and a folder name in the
// cache: characters that could leave or confuse the cache folder ("/", "\",
// "%", control characters, a leading ".", bytes of a name that is not UTF-8)
// are written as %XX, so ordinary names keep their plain path. A cached list
// that cannot be read back counts as no cached list.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/notices/VyrSystemNotice.h"

class MyCache;

class VyrSystemNoticeLoader {
public:
    using Completion =
        std::function<void(bool success, const std::optional<std::vector<VyrSystemNotice>>& notices, int64_t unread)>;

    // With the process-wide cache (MyCache::currentCache()).
    static void fetchSystemNoticeWithGroupIds(const std::optional<std::string>& groupIds, const std::string& user,
                                              Completion completion);
    static void updateSystemNoticeToCache(const std::optional<std::vector<VyrSystemNotice>>& notices,
                                          const std::string& user);
    static void removeSystemNoticeForUser(const std::string& user);

    // The same with a cache of the caller's.
    static void fetchSystemNoticeWithGroupIds(const std::optional<std::string>& groupIds, const std::string& user,
                                              Completion completion, std::shared_ptr<MyCache> cache);
    static void updateSystemNoticeToCache(const std::optional<std::vector<VyrSystemNotice>>& notices,
                                          const std::string& user, const std::shared_ptr<MyCache>& cache);
    static void removeSystemNoticeForUser(const std::string& user, const std::shared_ptr<MyCache>& cache);

    // The user name as it appears in the cache key "SystemNotice_<name>" and
    // the relative path "SystemNotice/<name>".
    static std::string cacheNameForUser(const std::string& user);
    static std::string cacheKeyForUser(const std::string& user);
    static std::string relativePathForUser(const std::string& user);
};
