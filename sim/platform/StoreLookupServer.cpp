/*
 * Answers store look-ups from a map of published applications keyed by bundle identifier. answer
 * checks the path, takes the decoded bundleId from the query and builds the JSON reply. mu_ guards
 * the map, so publish may run while requests are being answered.
 */
#include "sim/platform/StoreLookupServer.h"

#include <nlohmann/json.hpp>

namespace sim {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie within the string. "%2B" gives 2 * 16 + 11 = 43, a plus sign; a
        // broken escape such as "%4" or "%zz" is kept as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

// The value of `key` in a query ("a=1&b=2"); empty when absent.
std::string queryValue(const std::string& query, const std::string& key) {
    size_t start = 0;
    // In "a=1&b=2" start goes 0, 4, 8, and 8 is past the size of 7, which ends the loop. The first
    // matching key wins, and keys are compared undecoded.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == key) return percentDecoded(pair.substr(eq + 1));
        start = end + 1;
    }
    return {};
}

}  // namespace

void StoreLookupServer::publish(StoreApp app) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string id = app.bundleId;
    apps_[id] = std::move(app);
}

HttpStub::Answer StoreLookupServer::answer(const std::string& target) {
    const size_t q = target.find('?');
    if (target.substr(0, q) != "/lookup") return {404, "{}"};
    // Without a bundleId the search is for the empty string, which normally gives a 200 with no
    // results.
    const std::string bundleId = q == std::string::npos ? std::string() : queryValue(target.substr(q + 1), "bundleId");
    nlohmann::json results = nlohmann::json::array();
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = apps_.find(bundleId);
        if (it != apps_.end()) {
            const StoreApp& a = it->second;
            results.push_back({{"bundleId", a.bundleId},
                               {"version", a.version},
                               {"releaseNotes", a.releaseNotes},
                               {"trackViewUrl", a.trackViewUrl}});
        }
    }
    return {200, nlohmann::json{{"resultCount", results.size()}, {"results", results}}.dump()};
}

}  // namespace sim
