#include "VyrSDK/VyrService/VyrUtilities.h"

#include "platform/kit/net/Reachability.h"
#include "platform/kit/text/Encoding.h"

bool VyrUtilities::IsConnectedToNetwork() { return kit::Reachability::isConnectedToNetwork(); }

std::optional<std::string> VyrUtilities::strToNsstr(const std::string& bytes) {
    return kit::gb18030ToUtf8(std::string(bytes.c_str()));
}
