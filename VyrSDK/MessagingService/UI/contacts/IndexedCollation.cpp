#include "VyrSDK/MessagingService/UI/contacts/IndexedCollation.h"

#include "VyrSDK/MessagingService/UI/contacts/ChineseToPinyin.h"
#include "platform/kit/ui/IndexedCollation.h"

const std::vector<std::string>& IndexedCollation::sectionTitles() {
    return kit::IndexedCollation::current().sectionTitles();
}

int IndexedCollation::sectionForString(std::string_view utf8) {
    if (utf8.empty()) return -1;
    // The letter a Chinese name sorts under, then the kit's sections of letters.
    const char title = ChineseToPinyin::sortSectionTitle(utf8);
    return kit::IndexedCollation::current().sectionForText(std::string_view(&title, 1));
}
