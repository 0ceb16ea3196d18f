#include "platform/kit/net/HttpClient.h"

#include <httplib.h>

#include <thread>

#include "platform/kit/runtime/RunLoop.h"

namespace kit {
namespace {

struct UrlParts {
    std::string host;
    int port = 80;
    std::string path = "/";
};

bool splitUrl(const std::string& url, UrlParts& out) {
    static const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) out.path = rest.substr(slash);
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        out.port = std::stoi(port);
        authority = authority.substr(0, colon);
    }
    out.host = authority;
    return !out.host.empty() && out.port > 0 && out.port < 65536;
}

}  // namespace

HttpResponse HttpClient::getSync(const std::string& url, double timeoutSeconds) {
    HttpResponse r;
    UrlParts parts;
    if (!splitUrl(url, parts)) {
        r.error = "bad url";
        return r;
    }
    httplib::Client client(parts.host, parts.port);
    auto sec = static_cast<time_t>(timeoutSeconds);
    auto usec = static_cast<time_t>((timeoutSeconds - static_cast<double>(sec)) * 1e6);
    client.set_connection_timeout(sec, usec);
    client.set_read_timeout(sec, usec);
    client.set_write_timeout(sec, usec);
    auto res = client.Get(parts.path);
    if (!res) {
        r.error = httplib::to_string(res.error());
        return r;
    }
    r.ok = true;
    r.status = res->status;
    r.body = res->body;
    return r;
}

void HttpClient::get(const std::string& url, double timeoutSeconds, std::function<void(HttpResponse)> completion) {
    std::thread([url, timeoutSeconds, completion = std::move(completion)]() mutable {
        HttpResponse r = getSync(url, timeoutSeconds);
        RunLoop::main().post([completion = std::move(completion), r = std::move(r)]() mutable {
            if (completion) completion(std::move(r));
        });
    }).detach();
}

std::string HttpClient::escapePathSegment(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace kit
