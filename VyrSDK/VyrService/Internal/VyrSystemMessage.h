/*
 * Holds one notice as plain strings; two notices are equal only when all six texts match exactly.
 */
#pragma once
#include <string>

// One platform notice (texts in UTF-8).
struct VyrSystemMessage {
    std::string m_strTipId;
    std::string m_strTipKindId;
    std::string m_strTipKindName;
    std::string m_strTipGroupId;
    std::string m_strTipTitle;
    std::string m_strTipDatetime;

    bool operator==(const VyrSystemMessage&) const = default;
};
