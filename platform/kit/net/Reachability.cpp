#include "platform/kit/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

namespace kit {
namespace {

// 0 = ask the system, 1 = yes, 2 = no.
std::atomic<int> g_override{0};

bool hasDefaultRoute() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        if (!(fields >> iface >> destination >> gateway >> flags)) continue;
        unsigned long f = std::stoul(flags, nullptr, 16);
        if (destination == "00000000" && (f & 0x1)) return true;  // RTF_UP
    }
    return false;
}

bool hasUpInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        bool up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        found = up && !(i->ifa_flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

bool Reachability::isConnectedToNetwork() {
    int o = g_override.load();
    if (o != 0) return o == 1;
    return hasDefaultRoute() || hasUpInterface();
}

void Reachability::setOverride(std::optional<bool> answer) {
    g_override.store(!answer ? 0 : (*answer ? 1 : 2));
}

}  // namespace kit
