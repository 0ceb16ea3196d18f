#pragma once
// Asks the application store once per launch whether a newer version is
// published, and offers it in an alert. The store's address comes from
// VYR_STORE_HOST / VYR_STORE_PORT (plain HTTP, the look-up at "/lookup"); with
// no host set there is nothing to ask, and the check ends as a failed one.
//
// Every outcome is silent to the user but for the alert; the delegate (none is
// set in the client) hears which of the three it was. The update button opens
// only web links: the link comes from the network.

#include <memory>
#include <optional>
#include <string>

#include "platform/kit/runtime/Value.h"

class VersionCheckDelegate {
public:
    virtual ~VersionCheckDelegate() = default;
    virtual void versionCheckNewVersionAvailable(const kit::Dictionary& /*result*/) {}
    virtual void versionCheckIsNewestVersionAlready() {}
    virtual void versionCheckNotFoundAnyUpdateInfo() {}
};

class VersionCheck {
public:
    static constexpr double kTimeoutSeconds = 10;

    static VersionCheck& sharedInstance();

    // Starts the check and returns at once; the outcome arrives on the main loop.
    void checkAppVersionWithBundleIdentifier(const std::string& bundleIdentifier, const std::string& localVersion);

    VersionCheckDelegate* delegate() const { return delegate_.lock().get(); }
    void setDelegate(std::weak_ptr<VersionCheckDelegate> d) { delegate_ = std::move(d); }

    // True when `storeVersion` orders after `localVersion` with digit runs taken
    // as numbers (1.9 < 1.10, 1.0 < 1.0.1); an empty running version is never older.
    static bool isNewer(const std::string& storeVersion, const std::string& localVersion);
    // The store page links the update button may open.
    static bool isWebLink(const std::string& url);
    // The reply's first result, when it names an application ("bundleId") and its
    // version (a text); nothing for any other reply.
    static std::optional<kit::Dictionary> firstResult(const std::string& body);

private:
    void finished(const std::string& body, bool ok, const std::string& localVersion);

    std::weak_ptr<VersionCheckDelegate> delegate_;
};
