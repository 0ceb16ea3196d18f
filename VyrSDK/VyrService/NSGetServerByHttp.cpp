#include "VyrSDK/VyrService/NSGetServerByHttp.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "platform/kit/runtime/RunLoop.h"

std::string NSGetServerByHttp::LookupUrl(const std::string& host, int port, const std::string& userName) {
    // The user name is one path segment: escaping keeps "/", "?", "#", "%" or a
    // space in a name from changing the request.
    return "http://" + host + ":" + std::to_string(port) + "/MasterController/LogicalServices_" +
           kit::HttpClient::escapePathSegment(userName);
}

bool NSGetServerByHttp::IsUsableHost(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host) {
        if (c <= ' ' || c == 0x7f || c == '/' || c == '?' || c == '#' || c == '@') return false;
    }
    return true;
}

void NSGetServerByHttp::StartGetServerInfo(CVyrCallBackManager* callback) {
    m_pCallBackLogin = callback;
    Global::Session s = Global::Instance()->GetSession();
    if (!IsUsableHost(s.m_strLookupHost)) {
        std::printf("look-up host refused\n");
        // Reported from the main loop, as a failed request would be.
        kit::RunLoop::main().post([this] { requestLoginFailed(kit::HttpResponse{}); });
        return;
    }
    std::string url = LookupUrl(s.m_strLookupHost, s.m_nLookupPort, s.m_strUserName);
    std::printf("StartGetServerInfo ::%s \n", url.c_str());
    kit::HttpClient::get(
        url, m_dTimeoutSeconds,
        [this](kit::HttpResponse r) {
            if (r.ok) {
                requestLoginFinished(r);
            } else {
                std::printf("look-up failed: %s\n", r.error.c_str());
                requestLoginFailed(r);
            }
        },
        kMaxReplyBytes);
}

void NSGetServerByHttp::requestLoginFailed(const kit::HttpResponse&) {
    if (m_pCallBackLogin) PostIntResult(m_pCallBackLogin, -2);
}

void NSGetServerByHttp::requestLoginFinished(const kit::HttpResponse& request) {
    // A reply that names no server is a failed look-up: logging in to whatever
    // address an earlier look-up left would reach the wrong server.
    if (!GetServerDataFromHttp(request)) {
        requestLoginFailed(request);
        return;
    }
    CVyrPlayManager::GetInstance()->StartLogin(m_pCallBackLogin);
}

bool NSGetServerByHttp::GetServerDataFromHttp(const kit::HttpResponse& request) {
    nlohmann::json doc = nlohmann::json::parse(request.body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto ip = doc.find("ip");
    auto port = doc.find("port");
    if (ip == doc.end() || !ip->is_string() || port == doc.end() || !port->is_number_integer()) return false;
    // A host or a port no connection can use names no server either.
    if (!IsUsableHost(ip->get<std::string>()) || port->get<int64_t>() < 1 || port->get<int64_t>() > 65535) return false;
    std::string ipText = ip->get<std::string>();
    std::string portText = port->dump();
    std::printf("ip %s:%s\n", ipText.c_str(), portText.c_str());
    Global::Instance()->SetServer(ipText, portText);
    return true;
}
