/*
 * Builds the 27 titles once, on first use, and finds a text's section by arithmetic on its first
 * byte alone: "bob" gives 1, while a Chinese character in UTF-8 gives 26.
 */
#include "platform/kit/ui/IndexedCollation.h"

namespace kit {

const IndexedCollation& IndexedCollation::current() {
    static const IndexedCollation collation;
    return collation;
}

IndexedCollation::IndexedCollation() {
    for (char c = 'A'; c <= 'Z'; ++c) titles_.emplace_back(1, c);
    titles_.emplace_back("#");
}

int IndexedCollation::sectionForText(std::string_view text) const {
    if (text.empty()) return otherSection();
    char c = text.front();
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c - 'A' : otherSection();
}

}  // namespace kit
