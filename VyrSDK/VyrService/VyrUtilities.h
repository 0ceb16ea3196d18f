#pragma once
// Small helpers of the SDK's edge.

#include <optional>
#include <string>

class VyrUtilities {
public:
    // True when a network is up (see kit::Reachability).
    static bool IsConnectedToNetwork();
    // True when the server at `host` can be reached: always for a loopback address, which needs no
    // network; otherwise as IsConnectedToNetwork.
    static bool IsConnectedToNetwork(const std::string& host);
    // The bytes (up to the first zero) read as GB 18030, as UTF-8; nothing when
    // they do not decode.
    static std::optional<std::string> strToNsstr(const std::string& bytes);
};
