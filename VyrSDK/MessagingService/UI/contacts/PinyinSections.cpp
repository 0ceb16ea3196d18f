/*
 * Gives names a sort key that is never empty, and finds titles by linear search.
 */
#include "VyrSDK/MessagingService/UI/contacts/PinyinSections.h"

#include "VyrSDK/MessagingService/UI/contacts/ChineseToPinyin.h"

std::string PinyinSections::sortKey(std::string_view name) {
    auto key = ChineseToPinyin::pinyinFromChineseString(name);
    // An empty name, or one whose characters give no key, sorts as "#".
    return key && !key->empty() ? *key : std::string("#");
}

int PinyinSections::sectionOfTitle(const std::vector<std::string>& titles, const std::string& title) {
    auto it = std::find(titles.begin(), titles.end(), title);
    return it == titles.end() ? -1 : int(it - titles.begin());
}
