/*
 * Forwards the SDK's network checks and its text conversion to the kit layer.
 */
#include "VyrSDK/VyrService/VyrUtilities.h"

#include "platform/kit/net/Reachability.h"
#include "platform/kit/text/Encoding.h"

bool VyrUtilities::IsConnectedToNetwork() { return kit::Reachability::isConnectedToNetwork(); }

bool VyrUtilities::IsConnectedToNetwork(const std::string& host) { return kit::Reachability::isReachable(host); }

std::optional<std::string> VyrUtilities::strToNsstr(const std::string& bytes) {
    // Going through c_str() makes the cut: "ab", a zero byte and "cd" convert as "ab".
    return kit::gb18030ToUtf8(std::string(bytes.c_str()));
}
