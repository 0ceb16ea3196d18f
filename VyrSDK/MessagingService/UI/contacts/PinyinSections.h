#pragma once
// Names placed in the letter sections of an indexed list by their pinyin
// (ChineseToPinyin): a name goes to the section of the first letter of its
// key; a name whose key is empty (no character has a reading: signs, emoji
// halves, an empty name) goes to "#" and sorts as "#". Within a section, names
// follow the first letter of their keys, then the whole key, then the name
// itself, so the order does not depend on the order the names came in.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/ui/IndexedCollation.h"

class PinyinSections {
public:
    // The key a name sorts by: its pinyin, or "#" when it has none.
    static std::string sortKey(std::string_view name);

    // One list per section of the collation, empty ones included.
    template <class T, class NameOf>
    static std::vector<std::vector<T>> sort(const std::vector<T>& items, NameOf nameOf,
                                            const kit::IndexedCollation& collation = kit::IndexedCollation::current()) {
        struct Keyed {
            std::string key, name;
            const T* item;
        };
        std::vector<std::vector<Keyed>> keyed(collation.sectionTitles().size());
        for (const T& item : items) {
            std::string name = nameOf(item);
            std::string key = sortKey(name);
            keyed[size_t(collation.sectionForText(key))].push_back({std::move(key), std::move(name), &item});
        }
        std::vector<std::vector<T>> out(keyed.size());
        for (size_t s = 0; s < keyed.size(); ++s) {
            std::stable_sort(keyed[s].begin(), keyed[s].end(), [](const Keyed& a, const Keyed& b) {
                const char fa = upper(a.key.front()), fb = upper(b.key.front());
                if (fa != fb) return fa < fb;
                if (a.key != b.key) return a.key < b.key;
                return a.name < b.name;
            });
            for (const auto& k : keyed[s]) out[s].push_back(*k.item);
        }
        return out;
    }

    // The titles of the non-empty sections, in order (the list's index).
    template <class T>
    static std::vector<std::string> indexTitles(const std::vector<std::vector<T>>& sections,
                                                const std::vector<std::string>& titles) {
        std::vector<std::string> out;
        for (size_t s = 0; s < sections.size() && s < titles.size(); ++s)
            if (!sections[s].empty()) out.push_back(titles[s]);
        return out;
    }
    // The position of an index title among the section titles, -1 when it is none of them.
    static int sectionOfTitle(const std::vector<std::string>& titles, const std::string& title);

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
};
