/*
 * Splits a fetch in two: the calling thread reads the cached list and counts its unread notices,
 * then a worker asks the platform, merges the read flags, stores the result and posts the
 * completion. The flags come from the list as it was when the fetch was called. The overloads
 * without a cache argument pass the current cache to the ones that do the work. The cache key and
 * the path are both built on cacheNameForUser, so storing, reading and removing agree on the
 * entry.
 */
#include "monitor/notices/VyrSystemNoticeLoader.h"

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/core/MyCache.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/text/Encoding.h"

namespace {

// Seconds from now to the distant future, used as the timeout of an entry so that the read flags
// do not lapse with age.
double farFutureTimeout() { return kit::Date::distantFuture().timeIntervalSinceNow(); }

// A missing entry is the normal state before the first fetch and passes silently; only bytes that
// cannot be decoded are logged.
std::optional<std::vector<VyrSystemNotice>> cachedList(const MyCache& cache, const std::string& key) {
    if (!cache.hasCacheForKey(key)) return std::nullopt;
    auto bytes = cache.dataForKey(key);
    if (!bytes) return std::nullopt;
    auto list = VyrSystemNotice::unarchiveList(*bytes);
    if (!list) kit::log("system notices: the cached list of %s cannot be read; starting without it", key.c_str());
    return list;
}

// If archiving fails, nothing is written and the previous entry stays as it was.
void store(MyCache& cache, const std::vector<VyrSystemNotice>& notices, const std::string& user) {
    auto bytes = VyrSystemNotice::archiveList(notices);
    if (!bytes) return;
    cache.setData(*bytes, VyrSystemNoticeLoader::cacheKeyForUser(user), farFutureTimeout(),
                  VyrSystemNoticeLoader::relativePathForUser(user), std::nullopt);
}

}  // namespace

// Escapes byte by byte: "a/b" becomes "a%2Fb" and ".x" becomes "%2Ex", while "a.b" is unchanged
// because only a leading dot counts. "%" is escaped too, so a user really named "a%2Fb" becomes
// "a%252Fb" and cannot share an entry with "a/b".
std::string VyrSystemNoticeLoader::cacheNameForUser(const std::string& user) {
    // Judged once for the whole name: a single malformed sequence makes every byte from 0x80 up
    // come out escaped.
    const bool utf8 = kit::isValidUtf8(user);
    std::string out;
    for (size_t i = 0; i < user.size(); ++i) {
        // Unsigned, because a negative char would pass the c < 0x20 test and give a negative index
        // into hex.
        const auto c = static_cast<unsigned char>(user[i]);
        const bool unsafe = c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '%' || (c == '.' && i == 0) ||
                            (c >= 0x80 && !utf8);
        if (unsafe) {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string VyrSystemNoticeLoader::cacheKeyForUser(const std::string& user) {
    return "SystemNotice_" + cacheNameForUser(user);
}

std::string VyrSystemNoticeLoader::relativePathForUser(const std::string& user) {
    return "SystemNotice/" + cacheNameForUser(user);
}

void VyrSystemNoticeLoader::fetchSystemNoticeWithGroupIds(const std::optional<std::string>& groupIds,
                                                          const std::string& user, Completion completion) {
    fetchSystemNoticeWithGroupIds(groupIds, user, std::move(completion), MyCache::currentCache());
}

void VyrSystemNoticeLoader::updateSystemNoticeToCache(const std::optional<std::vector<VyrSystemNotice>>& notices,
                                                      const std::string& user) {
    updateSystemNoticeToCache(notices, user, MyCache::currentCache());
}

void VyrSystemNoticeLoader::removeSystemNoticeForUser(const std::string& user) {
    removeSystemNoticeForUser(user, MyCache::currentCache());
}

void VyrSystemNoticeLoader::fetchSystemNoticeWithGroupIds(const std::optional<std::string>& groupIds,
                                                          const std::string& user, Completion completion,
                                                          std::shared_ptr<MyCache> cache) {
    // A null cache takes the same exit as an empty name; the completion then runs before this
    // function returns.
    if (user.empty() || !cache) {
        if (completion) completion(false, std::nullopt, 0);
        return;
    }
    auto cached = cachedList(*cache, cacheKeyForUser(user));
    // This count goes only into the answer given when the platform exchange fails.
    int64_t unread = 0;
    if (cached)
        for (const auto& n : *cached) unread += n.unRead ? 1 : 0;

    // The lambda owns copies of all it needs, and shares ownership of the cache, so nothing
    // depends on the caller's arguments outliving the exchange.
    kit::globalQueue().async([groupIds, user, completion = std::move(completion), cache = std::move(cache),
                              cached = std::move(cached), unread]() mutable {
        std::vector<VyrSystemMessage> records;
        // On failure the cached list is reported instead and the cache is left untouched; success
        // then only says that there was such a list. Absent group ids are sent as an empty text.
        if (!SdkFetchSystemMessages(groupIds.value_or(""), records)) {
            if (completion)
                kit::mainQueue().async([completion, cached, unread] { completion(cached.has_value(), cached, unread); });
            return;
        }
        std::vector<VyrSystemNotice> notices;
        notices.reserve(records.size());
        int64_t count = 0;
        for (const auto& record : records) {
            // Empty lists on the wire read as one blank record: no notice.
            if (record.m_strTipId.empty()) continue;
            VyrSystemNotice notice(record);
            // A notice is unread unless the cached list says otherwise. With A read and B unread
            // in the cache and A and C fetched, A stays read, C is unread, the count is 1, and B
            // is gone from the new list.
            notice.unRead = true;
            if (cached) {
                for (const auto& old : *cached) {
                    if (old.isEqual(notice)) {
                        notice.unRead = old.unRead;
                        break;
                    }
                }
            }
            count += notice.unRead ? 1 : 0;
            notices.push_back(std::move(notice));
        }
        // Stored before the completion is queued, so the cache is already written when the screen
        // hears of the list, and before notices is moved away below.
        store(*cache, notices, user);
        if (completion)
            kit::mainQueue().async([completion, notices = std::move(notices), count] { completion(true, notices, count); });
    });
}

void VyrSystemNoticeLoader::updateSystemNoticeToCache(const std::optional<std::vector<VyrSystemNotice>>& notices,
                                                      const std::string& user, const std::shared_ptr<MyCache>& cache) {
    // No list leaves the cache alone, while an empty list is stored and replaces the old one.
    if (!notices || user.empty() || !cache) return;
    store(*cache, *notices, user);
}

void VyrSystemNoticeLoader::removeSystemNoticeForUser(const std::string& user, const std::shared_ptr<MyCache>& cache) {
    if (user.empty() || !cache) return;
    cache->removeCacheForKey(cacheKeyForUser(user));
}
