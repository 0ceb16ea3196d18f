#pragma once
// Push-notification options of the signed-in user. Hours are whole hours 0-24;
// -1 means unset.

#include <string>

namespace im {

struct PushOptions {
    std::string nickName;
    int displayStyle = 0;  // 0 simple text, 1 message details
    bool noDisturbing = false;
    int noDisturbingStartH = -1;
    int noDisturbingEndH = -1;
    bool operator==(const PushOptions&) const = default;
};

}  // namespace im
