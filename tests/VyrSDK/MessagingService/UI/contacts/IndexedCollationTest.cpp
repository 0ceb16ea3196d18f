// The letter sections of the indexed lists.
#include <gtest/gtest.h>

#include "VyrSDK/MessagingService/UI/contacts/IndexedCollation.h"

namespace {

TEST(IndexedCollation, PlacesAStringByItsFirstCharacter) {
    struct Case {
        const char* text;
        int section;
    };
    // An empty string belongs to no section and gives -1. Letters ignore case, so "zoe" and "Zoe"
    // both give 25. A Chinese name goes by its reading: "李四" gives 'L' - 'A' = 11. Digits, signs,
    // accented letters, emoji and a broken UTF-8 byte fall to 26.
    const Case cases[] = {
        {"", -1},          {"abc", 0},   {"ABC", 0},      {"zoe", 25},    {"Zoe", 25},     {"张三", 'Z' - 'A'},
        {"李四", 'L' - 'A'}, {"3D", 26},  {"_x", 26},      {"é", 26},      {"😀", 26},      {"丁", 'D' - 'A'},
        {"\xff", 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IndexedCollation::sectionForString(c.text), c.section);
    }
    // Fatal on mismatch, because the lines below index into the list.
    ASSERT_EQ(IndexedCollation::sectionTitles().size(), size_t(IndexedCollation::kSectionCount));
    EXPECT_EQ(IndexedCollation::sectionTitles().front(), "A");
    EXPECT_EQ(IndexedCollation::sectionTitles()[25], "Z");
    EXPECT_EQ(IndexedCollation::sectionTitles().back(), "#");
}

}  // namespace
