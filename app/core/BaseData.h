#pragma once
// A shared store of a user's profile, an address and a few texts, kept in the
// standard user defaults under keys beginning "g_user_" and "g_addr_". Only
// the user's coordinate lives in memory (never stored).
//
// Reachable from any thread as far as the user defaults are; it adds no lock.

#include <memory>
#include <optional>
#include <string>

#include "app/core/LocationCoordinate2D.h"
#include "platform/kit/runtime/Value.h"

class BaseData {
public:
    // The shared instance, made exactly once even when threads race for it.
    static std::shared_ptr<BaseData> sharedGD();
    // Does nothing.
    static void printUserInfo(const kit::Value* object);

    // Texts: the stored text, or the empty text when none is stored. Setting
    // nothing removes the key; every set is synchronised at once.
    std::string token() const;
    void setToken(const std::optional<std::string>& value);
    std::string sessionId() const;
    void setSessionId(const std::optional<std::string>& value);
    std::string shareDesc() const;
    void setShareDesc(const std::optional<std::string>& value);
    std::string buyCardDesc() const;
    void setBuyCardDesc(const std::optional<std::string>& value);
    std::string servicePhone() const;
    void setServicePhone(const std::optional<std::string>& value);

    // The keys "userId", "mdn", "sex", "name", "birthday", "avatarUrl",
    // "referrerCode", each the stored value or the empty text.
    kit::Dictionary userInfo() const;
    // Stores the seven keys, then synchronises once. "userId" and "mdn" are
    // stored as given (absent or null removes the key); the others become the
    // empty text when BaseUtil::isEmptyOrNull says so.
    void setUserInfo(const kit::Dictionary& info);
    // The keys "userId", "mdn", "name", "address", "addressId", "latitude",
    // "longitude"; "userId" and "addressId" are stored as given.
    kit::Dictionary addressInfo() const;
    void setAddressInfo(const kit::Dictionary& info);

    LocationCoordinate2D userCoordinate() const { return userCoordinate_; }
    void setUserCoordinate(LocationCoordinate2D coordinate) { userCoordinate_ = coordinate; }

private:
    LocationCoordinate2D userCoordinate_;
};
