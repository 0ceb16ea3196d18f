#pragma once
// Letter sections of an indexed list, as the phone's collation for a Chinese
// locale gives them: "A" to "Z", then "#" for everything else. A text falls in
// the section of its first character compared in upper case; a text that does
// not start with an ASCII letter (a digit, a sign, an empty text) goes to "#".

#include <string>
#include <string_view>
#include <vector>

namespace kit {

class IndexedCollation {
public:
    static const IndexedCollation& current();

    const std::vector<std::string>& sectionTitles() const { return titles_; }
    // The section index of a text.
    int sectionForText(std::string_view text) const;
    // The section of the "#" title (the last one).
    int otherSection() const { return int(titles_.size()) - 1; }

private:
    IndexedCollation();
    std::vector<std::string> titles_;
};

}  // namespace kit
