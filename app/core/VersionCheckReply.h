#pragma once
// The store look-up's reply and the version texts, apart from the check's alert
// and HTTP exchange (VersionCheck.h), so the reply's fuzzer needs no views.

#include <optional>
#include <string>

#include "platform/kit/runtime/Value.h"

namespace VersionCheckReply {

// True when `storeVersion` orders after `localVersion` with digit runs taken
// as numbers (1.9 < 1.10, 1.0 < 1.0.1); an empty running version is never older.
bool isNewer(const std::string& storeVersion, const std::string& localVersion);
// The store page links the update button may open.
bool isWebLink(const std::string& url);
// The reply's first result, when it names an application ("bundleId") and its
// version (a text); nothing for any other reply.
std::optional<kit::Dictionary> firstResult(const std::string& body);

}  // namespace VersionCheckReply
