/*
 * Fetches a look-up reply over HTTP, takes its first result as a flat dictionary and compares that
 * result's version with the running one. The request's callback hands the body and a success flag
 * to finished(), which picks the outcome, tells the delegate and, for a newer version, shows the
 * alert. A missing address, a failed request and an unusable reply end in the same not-found call.
 * The callbacks hold a bare `this`, so the instance has to outlive them, as the shared one does.
 */
#include "app/VersionCheck.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/kit/net/HttpClient.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/text/Strings.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BlockAlertView.h"

namespace {

// The first result as the delegate sees it: its texts, numbers and flags.
kit::Dictionary dictionaryOf(const nlohmann::json& object) {
    // Nulls, arrays and nested objects match no branch and are left out, so a later look-up finds
    // no such key. Integers are tested before numbers in general, since is_number() is true for
    // them too and would turn 3 into 3.0.
    kit::Dictionary d;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto& v = it.value();
        if (v.is_string()) d[it.key()] = kit::Value(v.get<std::string>());
        else if (v.is_boolean()) d[it.key()] = kit::Value(v.get<bool>());
        else if (v.is_number_integer()) d[it.key()] = kit::Value(v.get<int64_t>());
        else if (v.is_number()) d[it.key()] = kit::Value(v.get<double>());
    }
    return d;
}

std::string storeAddress() {
    const char* host = std::getenv("VYR_STORE_HOST");
    if (!host || !*host) return {};
    const char* port = std::getenv("VYR_STORE_PORT");
    return std::string("http://") + host + (port && *port ? std::string(":") + port : std::string());
}

}  // namespace

VersionCheck& VersionCheck::sharedInstance() {
    static VersionCheck* shared = new VersionCheck;  // lives for the whole process
    return *shared;
}

bool VersionCheck::isNewer(const std::string& storeVersion, const std::string& localVersion) {
    if (localVersion.empty()) return false;
    // The running version is the left operand: running 1.9 against store 1.10 compares as less, so
    // the store's is newer. Equal versions give false.
    return kit::compareNumeric(localVersion, storeVersion) == std::strong_ordering::less;
}

bool VersionCheck::isWebLink(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s(scheme);
        if (url.size() > s.size() && url.compare(0, s.size(), s) == 0) return true;
    }
    return false;
}

void VersionCheck::checkAppVersionWithBundleIdentifier(const std::string& bundleIdentifier,
                                                       const std::string& localVersion) {
    // Our HTTP client keeps no response cache, so no stored answer can be reused.
    const std::string base = storeAddress();
    if (base.empty()) {
        // Posted rather than called directly, so the delegate hears nothing before this method has
        // returned, just as with a real request.
        kit::RunLoop::main().post([this] {
            if (auto d = delegate()) d->versionCheckNotFoundAnyUpdateInfo();
        });
        return;
    }
    const std::string url = base + "/lookup?bundleId=" + kit::HttpClient::escapePathSegment(bundleIdentifier);
    kit::HttpClient::get(url, kTimeoutSeconds, [this, localVersion](kit::HttpResponse r) {
        // A completed exchange is not enough: a 404 with a readable body still counts as a
        // failure.
        finished(r.body, r.ok && r.status >= 200 && r.status < 300, localVersion);
    });
}

std::optional<kit::Dictionary> VersionCheck::firstResult(const std::string& body) {
    // With exceptions turned off, malformed text yields a discarded value, which is no object and
    // so fails the next test.
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    // The order matters: operator[] on a const object needs the key to exist, so contains() comes
    // first, and the empty() test guards the [0] below.
    if (!reply.is_object() || !reply.contains("results") || !reply["results"].is_array() || reply["results"].empty())
        return std::nullopt;
    const auto& first = reply["results"][0];
    // Without a version there is nothing to compare: as good as no answer.
    if (!first.is_object() || !first.contains("bundleId") || !first.contains("version") ||
        !first["version"].is_string())
        return std::nullopt;
    return dictionaryOf(first);
}

void VersionCheck::finished(const std::string& body, bool ok, const std::string& localVersion) {
    auto notFound = [this] {
        if (auto d = delegate()) d->versionCheckNotFoundAnyUpdateInfo();
    };
    const auto result = ok ? firstResult(body) : std::nullopt;
    if (!result) return notFound();
    // A key that is absent, or was dropped by dictionaryOf(), reads as an empty text; the release
    // notes and the link may both be missing.
    auto text = [&](const char* key) {
        auto it = result->find(key);
        return it == result->end() ? std::string() : it->second.asText();
    };
    if (!isNewer(text("version"), localVersion)) {
        if (auto d = delegate()) d->versionCheckIsNewestVersionAlready();
        return;
    }
    if (auto d = delegate()) d->versionCheckNewVersionAvailable(*result);
    const std::string link = text("trackViewUrl");
    // The link is copied into the handler because `result` is gone by the time a button is
    // pressed. Only index 1, not cancelled, goes on to the link, and an empty link fails
    // isWebLink() and is just logged.
    kit::BlockAlertView::showAlert("升级提示", text("releaseNotes"), "下次再说", {"立即更新"},
                                   [link](int index, bool cancelled) {
                                       if (index != 1 || cancelled) return;
                                       if (isWebLink(link)) kit::Application::shared().openURL(link);
                                       else kit::logLine("version check: the store's update link is not a web link; not opened");
                                   });
}
