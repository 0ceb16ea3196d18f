/*
 * Checks the regular expression wrapper with patterns for Chinese text and mobile numbers, then
 * the difference between its two questions: matches asks about the whole text, search about any
 * part of it. A pattern that doesn't compile leaves an object that reports itself invalid and
 * finds nothing.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/kit/text/Regex.h"

namespace {

// The range runs from U+4E00 to U+9FA5 and must be compared by character, not by byte: the rows
// for U+9FA5 and U+9FA6 differ only in their last UTF-8 byte. The "+" is what refuses the empty
// text.
TEST(RegexTest, ChineseCharactersOnly) {
    const kit::Regex chinese("(^[一-龥]+$)");
    ASSERT_TRUE(chinese.isValid());
    struct Case {
        const char* name;
        const char* text;
        bool matches;
    } cases[] = {
        {"two characters", "张三", true},
        {"last of the range U+9FA5", "\xE9\xBE\xA5", true},
        {"empty", "", false},
        {"character then latin", "张a", false},
        {"with a space", "张 三", false},
        {"U+3400 outside the range", "\xE3\x90\x80", false},
        {"U+9FA6 past the range", "\xE9\xBE\xA6", false},
        {"invalid UTF-8", "张\xFF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chinese.matches(c.text), c.matches);
    }
}

TEST(RegexTest, MobileNumbers) {
    // Each pattern accepts exactly 11 digits, whichever branch is taken: in the second, "1", "34"
    // with a digit 0 to 8, and seven more. The patterns overlap, as the first takes any number
    // beginning 13.
    const std::array<kit::Regex, 4> patterns = {
        kit::Regex("^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$"),
        kit::Regex("^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\\d)\\d{7}$"),
        kit::Regex("^1(3[0-2]|5[256]|8[56])\\d{8}$"),
        kit::Regex("^1((33|53|8[09])[0-9]|349)\\d{7}$"),
    };
    // One matching pattern is enough. 154 fails because none of the four lists a 4 after "15".
    auto isMobile = [&](const char* text) {
        for (const auto& p : patterns)
            if (p.matches(text)) return true;
        return false;
    };
    struct Case {
        const char* name;
        const char* text;
        bool mobile;
    } cases[] = {
        {"138 and eight digits", "13812345678", true},
        {"159", "15912345678", true},
        {"189", "18912345678", true},
        {"1349", "13491234567", true},
        {"begins 12", "12812345678", false},
        {"ten digits", "1381234567", false},
        {"twelve digits", "138123456789", false},
        {"with spaces", "138 1234 5678", false},
        {"country code", "+8613812345678", false},
        {"154 is no prefix", "15412345678", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isMobile(c.text), c.mobile);
    }
}

TEST(RegexTest, MatchesIsWholeSearchIsAnywhere) {
    // The pattern has no anchors on purpose: "a123b" shows that matches still demands the whole
    // text, while search is content with the 123 inside.
    const kit::Regex digits("\\d+");
    struct Case {
        const char* text;
        bool matches;
        bool found;
    } cases[] = {
        {"123", true, true},
        {"a123b", false, true},
        {"abc", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(digits.matches(c.text), c.matches);
        EXPECT_EQ(digits.search(c.text), c.found);
    }
    // The bracket and the group are never closed. The constructor must not throw, and both
    // questions then answer false.
    const kit::Regex broken("([a-");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.matches("a"));
    EXPECT_FALSE(broken.search("a"));
}

}  // namespace
