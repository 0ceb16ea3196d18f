#pragma once
// A plain-HTTP GET client. get() runs the request on a worker thread and hands
// the outcome to the main loop (both success and failure), like the phone's
// asynchronous URL requests with a delegate.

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
    // Blocking GET of an "http://host[:port]/path" URL.
    static HttpResponse getSync(const std::string& url, double timeoutSeconds);
    // Asynchronous GET; completion runs on the main loop.
    static void get(const std::string& url, double timeoutSeconds, std::function<void(HttpResponse)> completion);
    // Percent-encodes every byte outside the URL's unreserved set, so a text can
    // stand as one path segment.
    static std::string escapePathSegment(const std::string& text);
};

}  // namespace kit
