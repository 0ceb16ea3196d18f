/*
 * Answers whether a network or a given host can be reached from local state alone, without sending
 * anything. An answer forced through setOverride() is looked at first and beats the rest, loopback
 * hosts included. Otherwise a loopback host passes at once, and other hosts depend on a default
 * route or, failing that, a running interface.
 */
#include "platform/kit/net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

namespace kit {
namespace {

// 0 = ask the system, 1 = yes, 2 = no.
std::atomic<int> g_override{0};

// Reads the kernel's IPv4 routing table, where an all-zero destination is the default route. If
// the file cannot be opened, the reads fail and the answer is false.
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
        // An interface entry may come without an address, and such entries do not count.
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

bool Reachability::isLoopback(const std::string& host) {
    std::string name = host;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // ".localhost" is 10 characters long, so the size test demands a label before it.
    if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) return true;
    in_addr v4;
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

bool Reachability::isReachable(const std::string& host) {
    int o = g_override.load();
    if (o != 0) return o == 1;
    return isLoopback(host) || isConnectedToNetwork();
}

void Reachability::setOverride(std::optional<bool> answer) {
    g_override.store(!answer ? 0 : (*answer ? 1 : 2));
}

}  // namespace kit
