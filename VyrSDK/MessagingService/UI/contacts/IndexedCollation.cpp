/*
 * Turns a first letter into an index into the titles, so both must keep the order A to Z, then
 * "#".
 */
#include "VyrSDK/MessagingService/UI/contacts/IndexedCollation.h"

#include "VyrSDK/MessagingService/UI/contacts/ChineseToPinyin.h"

const std::vector<std::string>& IndexedCollation::sectionTitles() {
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> t;
        for (char c = 'A'; c <= 'Z'; ++c) t.emplace_back(1, c);
        t.emplace_back("#");
        return t;
    }();
    return titles;
}

int IndexedCollation::sectionForString(std::string_view utf8) {
    if (utf8.empty()) return -1;
    const char title = ChineseToPinyin::sortSectionTitle(utf8);
    // For "bob" the title is 'B', which gives section 1.
    return title >= 'A' && title <= 'Z' ? title - 'A' : kOtherSection;
}
