#pragma once
// The letter sections of the indexed lists: "A" to "Z", then "#". A string
// falls into the section of its first character: a Latin letter its own (case
// not counting), a Chinese character the first letter of its reading, any
// other character "#". The empty string falls into none (-1). Stateless; safe
// from any thread.

#include <string>
#include <string_view>
#include <vector>

class IndexedCollation {
public:
    static constexpr int kSectionCount = 27;
    static constexpr int kOtherSection = 26;  // "#"

    static const std::vector<std::string>& sectionTitles();
    static int sectionForString(std::string_view utf8);
};
