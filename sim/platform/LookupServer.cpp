/*
 * Gives the same configured platform address for whatever follows the prefix, and 404 for other
 * targets. The lock keeps address and port a matching pair while setPlatform() runs beside
 * connection threads.
 */
#include "sim/platform/LookupServer.h"

#include <nlohmann/json.hpp>

namespace sim {

void LookupServer::setPlatform(const std::string& ip, int port) {
    std::lock_guard<std::mutex> lock(mu_);
    ip_ = ip;
    platformPort_ = port;
}

HttpStub::Answer LookupServer::answer(const std::string& target) {
    static const std::string prefix = "/MasterController/LogicalServices_";
    if (target.rfind(prefix, 0) != 0) return {404, "{}"};
    std::lock_guard<std::mutex> lock(mu_);
    return {200, nlohmann::json{{"ip", ip_}, {"port", platformPort_}}.dump()};
}

}  // namespace sim
