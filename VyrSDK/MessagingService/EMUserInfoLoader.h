#pragma once
// Nick names and head images of messaging users. They live on the platform;
// the loader fetches them through the SDK's blocking calls on its own queue,
// keeps them in the disk cache ("nick": user name -> nick name, archived; one
// head image per user under "images") and answers on the main queue, or at
// once when the cache already knows the user. Called on the main thread.
// A completion, and whatever it holds, is let go on the main thread as well:
// it may keep a screen, which must not end on the loader's queue. Queued work
// holds the loader, so a loader let go meanwhile ends on its own queue.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/Value.h"

class MyCache;

class EMUserInfoLoader : public std::enable_shared_from_this<EMUserInfoLoader> {
public:
    using NickDictionary = std::map<std::string, std::string>;
    using UserInfoCompletion =
        std::function<void(const std::optional<std::string>& nick, const std::shared_ptr<kit::Image>& head)>;
    using UserInfosCompletion = std::function<void(bool ok, const std::optional<NickDictionary>& nicks)>;
    using SetCompletion = std::function<void(bool ok, const std::string& userName,
                                             const std::optional<std::string>& nick,
                                             const std::optional<kit::Data>& headData)>;

    static constexpr const char* kNickKey = "nick";
    static constexpr const char* kImagesPath = "images";
    // Users asked for in one platform message. The heads the client stores are 400 x 400 JPEGs of a
    // few tens of kilobytes: twenty of them stay far under the reply's 4 MiB bound.
    static constexpr size_t kUsersPerRequest = 20;
    static constexpr const char* kDefaultHeadImage = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";

    static std::shared_ptr<EMUserInfoLoader> sharedInstance();
    // The cache defaults to MyCache::currentCache() at each call; tests give their own.
    // Made with std::make_shared: queued work holds the loader.
    explicit EMUserInfoLoader(std::shared_ptr<MyCache> cache = nullptr);

    void fetchUserInfoWithUserName(const std::optional<std::string>& userName, UserInfoCompletion completion);
    // `userNames` joined by ";". The platform is asked kUsersPerRequest users at a time.
    void fetchUserInfosWithUserNames(const std::optional<std::string>& userNames, UserInfosCompletion completion);
    void setUserNick(const std::optional<std::string>& nick, const std::optional<kit::Data>& headImageData,
                     const std::string& userName, SetCompletion completion);

    // The nick dictionary as cached now (none when the cache has no "nick").
    std::optional<NickDictionary> cachedNicks() const;
    // Waits until every fetch handed to the loader's queue has run; their
    // answers are then on the main queue. For tests.
    void waitUntilIdle() { _dispatchQueue->drain(); }
    // Pause after a successful batch fetch; tests shorten it.
    void setBatchPause(double seconds) { batchPause_ = seconds; }

private:
    std::shared_ptr<MyCache> cache() const;
    static std::shared_ptr<kit::Image> defaultHeadImage();
    // Read-modify-write of the cached dictionary under one lock, so overlapping
    // fetches keep each other's entries. With `createIfAbsent` false and no
    // cached dictionary nothing is stored.
    std::optional<NickDictionary> updateNicks(const NickDictionary& entries, bool createIfAbsent);
    void storeHead(const std::string& userName, const std::shared_ptr<kit::Image>& image);

    std::shared_ptr<MyCache> cache_;
    std::shared_ptr<kit::DispatchQueue> _dispatchQueue;
    // The platform connection carries one exchange at a time.
    std::mutex exchangeMutex_;
    mutable std::mutex nicksMutex_;
    std::optional<NickDictionary> lastStored_;  // guarded by nicksMutex_
    double batchPause_ = 1.0;
};
