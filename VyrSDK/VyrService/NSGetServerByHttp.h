#pragma once
// The logical-server look-up: an asynchronous HTTP GET of
// /MasterController/LogicalServices_<user> on the look-up service, whose JSON
// reply names the platform server ("ip", "port"). Success stores the address in
// Global and starts the log-in; failure reports -2 to the latest record (a
// look-up host that is not usable fails at once, without a request).
// Everything here runs on the main thread (the HTTP outcome is delivered there).

#include <cstddef>
#include <string>

#include "platform/kit/net/HttpClient.h"

class CVyrCallBackManager;

class NSGetServerByHttp {
public:
    // The whole look-up, connect to last byte; its reply is at most kMaxReplyBytes.
    static constexpr double kTimeoutSeconds = 10;
    static constexpr size_t kMaxReplyBytes = 1024 * 1024;
    // Tests shorten the time-out.
    void SetTimeoutSeconds(double seconds) { m_dTimeoutSeconds = seconds > 0 ? seconds : kTimeoutSeconds; }

    // Keeps the record (replacing an earlier one) and starts the request.
    void StartGetServerInfo(CVyrCallBackManager* callback);
    void requestLoginFailed(const kit::HttpResponse& request);
    void requestLoginFinished(const kit::HttpResponse& request);
    // Stores "ip" and "port" in Global; false when the reply does not name a
    // server (not JSON, no text "ip" that IsUsableHost takes, no integer "port"
    // from 1 to 65535).
    bool GetServerDataFromHttp(const kit::HttpResponse& request);

    // The URL of the look-up for a host, port and user name (the name escaped).
    static std::string LookupUrl(const std::string& host, int port, const std::string& userName);
    // False for a host no connection can be made to as it stands: empty, or
    // holding a zero byte (everything after it would be cut off), another
    // control byte, a space, or "/", "?", "#", "@" (they would change the
    // request). The look-up host and the server a look-up names are checked.
    static bool IsUsableHost(const std::string& host);

private:
    CVyrCallBackManager* m_pCallBackLogin = nullptr;
    double m_dTimeoutSeconds = kTimeoutSeconds;
};
