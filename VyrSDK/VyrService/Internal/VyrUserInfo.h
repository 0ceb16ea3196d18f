#pragma once
#include <string>

// A messaging user's platform profile (texts in UTF-8).
struct VyrUserInfo {
    std::string m_strUserName;
    std::string m_strNick;
    std::string m_strHead;  // head image as Base64 text

    bool operator==(const VyrUserInfo&) const = default;
};
