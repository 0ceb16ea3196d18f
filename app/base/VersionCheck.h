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

private:
    void finished(const std::string& body, bool ok, const std::string& localVersion);

    std::weak_ptr<VersionCheckDelegate> delegate_;
};
