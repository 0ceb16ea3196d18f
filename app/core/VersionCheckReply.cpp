/*
 * Turns the look-up's JSON text into a flat dictionary and supplies the two tests a caller applies
 * to version and link texts. firstResult checks the reply's shape from the outside in, then lets
 * dictionaryOf copy the plain values.
 */
#include "app/core/VersionCheckReply.h"

#include <nlohmann/json.hpp>

#include "platform/kit/text/Strings.h"

namespace {

// The first result as the delegate sees it: its texts, numbers and flags.
kit::Dictionary dictionaryOf(const nlohmann::json& object) {
    kit::Dictionary d;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto& v = it.value();
        // Integers are tested before numbers in general, because is_number is also true for them
        // and they would become doubles. Nulls, arrays and nested objects match no branch and are
        // left out.
        if (v.is_string()) d[it.key()] = kit::Value(v.get<std::string>());
        else if (v.is_boolean()) d[it.key()] = kit::Value(v.get<bool>());
        else if (v.is_number_integer()) d[it.key()] = kit::Value(v.get<int64_t>());
        else if (v.is_number()) d[it.key()] = kit::Value(v.get<double>());
    }
    return d;
}

}  // namespace

bool VersionCheckReply::isNewer(const std::string& storeVersion, const std::string& localVersion) {
    if (localVersion.empty()) return false;
    // Equal versions give false, so only a strictly higher store version counts.
    return kit::compareNumeric(localVersion, storeVersion) == std::strong_ordering::less;
}

bool VersionCheckReply::isWebLink(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s(scheme);
        if (url.size() > s.size() && url.compare(0, s.size(), s) == 0) return true;
    }
    return false;
}

std::optional<kit::Dictionary> VersionCheckReply::firstResult(const std::string& body) {
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_object test below.
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object() || !reply.contains("results") || !reply["results"].is_array() || reply["results"].empty())
        return std::nullopt;
    const auto& first = reply["results"][0];
    // Without a version there is nothing to compare: as good as no answer.
    if (!first.is_object() || !first.contains("bundleId") || !first.contains("version") ||
        !first["version"].is_string())
        return std::nullopt;
    return dictionaryOf(first);
}
