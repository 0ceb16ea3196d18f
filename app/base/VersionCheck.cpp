/*
 * Builds the look-up address from the environment, fetches the reply and sorts it into one of
 * three outcomes for the delegate. No host, a failed request and a reply without a usable result
 * all count as nothing found. Only a newer version also raises the alert, whose update button
 * leads to the store link.
 */
#include "app/base/VersionCheck.h"

#include <cstdlib>

#include "app/core/VersionCheckReply.h"
#include "platform/kit/net/HttpClient.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BlockAlertView.h"

namespace {

// The empty text means there is no host, which the caller tests for. An unset or empty port just
// leaves out the port part.
std::string storeAddress() {
    const char* host = std::getenv("VYR_STORE_HOST");
    if (!host || !*host) return {};
    const char* port = std::getenv("VYR_STORE_PORT");
    return std::string("http://") + host + (port && *port ? std::string(":") + port : std::string());
}

}  // namespace

VersionCheck& VersionCheck::sharedInstance() {
    // Because the object is never deleted, the callbacks below can hold a bare `this`.
    static VersionCheck* shared = new VersionCheck;  // lives for the whole process
    return *shared;
}

void VersionCheck::checkAppVersionWithBundleIdentifier(const std::string& bundleIdentifier,
                                                       const std::string& localVersion) {
    // Our HTTP client keeps no response cache, so no stored answer can be reused.
    const std::string base = storeAddress();
    if (base.empty()) {
        // Posted and not called directly, so the delegate hears the outcome only from the main
        // loop, as the header promises.
        kit::RunLoop::main().post([this] {
            if (auto d = delegate()) d->versionCheckNotFoundAnyUpdateInfo();
        });
        return;
    }
    const std::string url = base + "/lookup?bundleId=" + kit::HttpClient::escapePathSegment(bundleIdentifier);
    // The local version is captured by copy, since the reply comes after this call has returned.
    kit::HttpClient::get(url, kTimeoutSeconds, [this, localVersion](kit::HttpResponse r) {
        finished(r.body, r.ok && r.status >= 200 && r.status < 300, localVersion);
    });
}

void VersionCheck::finished(const std::string& body, bool ok, const std::string& localVersion) {
    auto notFound = [this] {
        if (auto d = delegate()) d->versionCheckNotFoundAnyUpdateInfo();
    };
    const auto result = ok ? VersionCheckReply::firstResult(body) : std::nullopt;
    if (!result) return notFound();
    // A missing key reads as the empty text, so a reply without release notes still gives an
    // alert, with no message.
    auto text = [&](const char* key) {
        auto it = result->find(key);
        return it == result->end() ? std::string() : it->second.asText();
    };
    if (!VersionCheckReply::isNewer(text("version"), localVersion)) {
        if (auto d = delegate()) d->versionCheckIsNewestVersionAlready();
        return;
    }
    // The delegate hears of the version before the alert is put up.
    if (auto d = delegate()) d->versionCheckNewVersionAvailable(*result);
    const std::string link = text("trackViewUrl");
    kit::BlockAlertView::showAlert("升级提示", text("releaseNotes"), "下次再说", {"立即更新"},
                                   [link](int index, bool cancelled) {
                                       // Index 1 is the update button; any other answer ends here.
                                       // The link was copied into the handler because the parsed
                                       // result is gone by the time the user answers.
                                       if (index != 1 || cancelled) return;
                                       if (VersionCheckReply::isWebLink(link)) kit::Application::shared().openURL(link);
                                       else kit::logLine("version check: the store's update link is not a web link; not opened");
                                   });
}
