#pragma once
// A plain-HTTP GET client. get() runs the request on a worker thread and hands
// the outcome to the main loop (both success and failure), like the phone's
// asynchronous URL requests with a delegate.
//
// The time-out bounds the whole request, from the connect to the reply's last
// byte; the reply's headers (16 KiB) and body (maxBodyBytes) are bounded too. A
// reply past a bound, cut short, or late is a failure (ok false).

#include <cstddef>
#include <functional>
#include <string>

namespace kit {

struct HttpResponse {
    bool ok = false;     // a response arrived (whatever its status)
    int status = 0;      // HTTP status when ok
    std::string body;
    std::string error;   // why it failed when !ok
};

class HttpClient {
public:
    static constexpr size_t kDefaultMaxBodyBytes = 1024 * 1024;

    // Blocking GET of an "http://host[:port]/path" URL.
    static HttpResponse getSync(const std::string& url, double timeoutSeconds,
                                size_t maxBodyBytes = kDefaultMaxBodyBytes);
    // Asynchronous GET; completion runs on the main loop.
    static void get(const std::string& url, double timeoutSeconds, std::function<void(HttpResponse)> completion,
                    size_t maxBodyBytes = kDefaultMaxBodyBytes);
    // Percent-encodes every byte outside the URL's unreserved set, so a text can
    // stand as one path segment.
    static std::string escapePathSegment(const std::string& text);
};

}  // namespace kit
