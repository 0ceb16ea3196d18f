#include "VyrSDK/MessagingService/EMUserInfoLoader.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "app/core/MyCache.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/storage/Archiver.h"
#include "platform/kit/text/Base64.h"

namespace {

double neverExpires() { return kit::Date::distantFuture().timeIntervalSinceNow(); }

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t semi = text.find(';', start);
        parts.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return parts;
}

std::shared_ptr<kit::Image> imageFromBase64(const std::string& text) {
    if (text.empty()) return nullptr;
    auto bytes = kit::base64Decode(text);
    if (!bytes || bytes->empty()) return nullptr;
    return kit::Image::decode(*bytes);
}

}  // namespace

std::shared_ptr<EMUserInfoLoader> EMUserInfoLoader::sharedInstance() {
    static kit::OnceFlag once;
    static std::shared_ptr<EMUserInfoLoader> instance;
    kit::callOnce(once, [] { instance = std::make_shared<EMUserInfoLoader>(); });
    return instance;
}

EMUserInfoLoader::EMUserInfoLoader(std::shared_ptr<MyCache> cache)
    : cache_(std::move(cache)), _dispatchQueue(kit::makeConcurrentQueue("com.tarnix.userinfo.loader")) {}

std::shared_ptr<MyCache> EMUserInfoLoader::cache() const { return cache_ ? cache_ : MyCache::currentCache(); }

std::shared_ptr<kit::Image> EMUserInfoLoader::defaultHeadImage() { return kit::Image::named(kDefaultHeadImage); }

std::optional<EMUserInfoLoader::NickDictionary> EMUserInfoLoader::cachedNicks() const {
    auto data = cache()->dataForKey(kNickKey);
    if (!data) return std::nullopt;
    auto value = kit::Archiver::unarchiveValue(*data);
    if (!value || !value->isDictionary()) return std::nullopt;
    NickDictionary nicks;
    for (const auto& [user, nick] : value->asDictionary())
        if (nick.isText()) nicks[user] = nick.asText();
    return nicks;
}

std::optional<EMUserInfoLoader::NickDictionary> EMUserInfoLoader::updateNicks(const NickDictionary& entries,
                                                                              bool createIfAbsent) {
    std::lock_guard<std::mutex> lock(nicksMutex_);
    // While our last write is still indexed, build on it: its file may not be
    // on disk yet, and an older file would drop entries. Once the entry is gone
    // (cleared by the user) start from what the cache holds.
    std::optional<NickDictionary> nicks =
        lastStored_ && cache()->dateForKey(kNickKey) ? lastStored_ : cachedNicks();
    if (!nicks) {
        if (!createIfAbsent) return std::nullopt;
        nicks.emplace();
    }
    for (const auto& [user, nick] : entries) (*nicks)[user] = nick;
    kit::Dictionary archived;
    for (const auto& [user, nick] : *nicks) archived[user] = kit::Value(nick);
    if (auto data = kit::Archiver::archivedData(kit::Value(std::move(archived)))) {
        cache()->setData(*data, kNickKey, neverExpires(), std::string(kNickKey), std::nullopt);
        lastStored_ = nicks;
    }
    return nicks;
}

void EMUserInfoLoader::storeHead(const std::string& userName, const std::shared_ptr<kit::Image>& image) {
    if (image) {
        cache()->setImage(image, userName, neverExpires(), std::string(kImagesPath), std::nullopt);
    } else {
        // No picture: the entry goes, so later reads fall back to the default head.
        cache()->removeCacheForKey(userName);
    }
}

void EMUserInfoLoader::fetchUserInfoWithUserName(const std::optional<std::string>& userName,
                                                 UserInfoCompletion completion) {
    if (!userName || userName->empty()) {
        // Nothing to ask for: answer as a failed exchange would.
        kit::mainQueue().async([completion] {
            if (completion) completion(std::nullopt, defaultHeadImage());
        });
        return;
    }
    if (auto nicks = cachedNicks()) {
        auto it = nicks->find(*userName);
        if (it != nicks->end()) {
            auto head = cache()->imageForKey(*userName);
            if (completion) completion(it->second, head ? head : defaultHeadImage());
            return;
        }
    }
    std::string name = *userName;
    // The completion is handed on to the main queue, not copied: what it holds (a screen,
    // perhaps the last reference to it) must never be let go on this queue's thread.
    _dispatchQueue->async([this, self = shared_from_this(), name, completion = std::move(completion)]() mutable {
        std::string nick, head;
        bool ok;
        {
            std::lock_guard<std::mutex> lock(exchangeMutex_);
            ok = SdkFetchUserInfo(name, nick, head);
        }
        if (!ok) {
            kit::mainQueue().async([completion = std::move(completion)] {
                if (completion) completion(std::nullopt, defaultHeadImage());
            });
            return;
        }
        // The head first: the cache writes its files in order, so whoever reads the nick from
        // the cache finds the head that came with it, not an absent file read as the default.
        auto image = imageFromBase64(head);
        storeHead(name, image);
        updateNicks({{name, nick}}, true);
        kit::mainQueue().async([completion = std::move(completion), nick, image] {
            if (completion) completion(nick, image);
        });
    });
}

void EMUserInfoLoader::fetchUserInfosWithUserNames(const std::optional<std::string>& userNames,
                                                   UserInfosCompletion completion) {
    if (!userNames) {
        if (completion) completion(false, std::nullopt);
        return;
    }
    auto names = split(*userNames);
    auto nicks = cachedNicks();
    std::vector<std::string> wanted;
    for (const auto& name : names)
        if (!nicks || !nicks->count(name)) wanted.push_back(name);
    if (wanted.empty()) {
        if (completion) completion(true, nicks);
        return;
    }
    _dispatchQueue->async([this, self = shared_from_this(), wanted, nicks, completion = std::move(completion)]() mutable {
        std::optional<NickDictionary> result = nicks;
        bool anyAnswered = false;
        // A reply carries every user's head image: a long contact list asked in one message
        // would pass the reply's size bound and fail whole. Each batch fails only its own users.
        for (size_t first = 0; first < wanted.size(); first += kUsersPerRequest) {
            std::string request;
            for (size_t i = first; i < std::min(wanted.size(), first + kUsersPerRequest); ++i)
                request += (i == first ? "" : ";") + wanted[i];
            std::vector<VyrUserInfo> infos;
            bool ok;
            {
                std::lock_guard<std::mutex> lock(exchangeMutex_);
                ok = SdkFetchUserInfos(request, infos);
            }
            if (!ok) continue;
            anyAnswered = true;
            NickDictionary entries;
            for (const auto& info : infos) {
                entries[info.m_strUserName] = info.m_strNick;
                storeHead(info.m_strUserName, imageFromBase64(info.m_strHead));
            }
            result = updateNicks(entries, true);
        }
        if (anyAnswered) std::this_thread::sleep_for(std::chrono::duration<double>(batchPause_));
        kit::mainQueue().async([completion = std::move(completion), result = std::move(result)] {
            if (completion) completion(true, result);
        });
    });
}

void EMUserInfoLoader::setUserNick(const std::optional<std::string>& nick,
                                   const std::optional<kit::Data>& headImageData, const std::string& userName,
                                   SetCompletion completion) {
    std::string nickText = nick.value_or("");
    std::string headText = headImageData ? kit::base64Encode(*headImageData) : std::string();
    _dispatchQueue->async([this, self = shared_from_this(), nick, headImageData, userName, nickText, headText,
                           completion = std::move(completion)]() mutable {
        int result;
        {
            std::lock_guard<std::mutex> lock(exchangeMutex_);
            result = SdkSetNickNameAndHeadImage(userName, nickText, headText);
        }
        bool ok = result == 1;
        if (ok) {
            // The head before the nick, as a fetch stores them.
            if (headImageData) storeHead(userName, kit::Image::decode(*headImageData));
            if (nick) updateNicks({{userName, *nick}}, false);
        }
        kit::mainQueue().async([ok, completion = std::move(completion), userName, nick, headImageData] {
            if (!completion) return;
            if (ok)
                completion(true, userName, nick, headImageData);
            else
                completion(false, userName, std::nullopt, std::nullopt);
        });
    });
}
