/*
 * Checks the text helpers: reading a leading integer, trimming, version-like comparison, lower
 * case and loose containment. They work on UTF-8, so the tables mix ASCII with accented, Greek,
 * Cyrillic and Chinese characters. Broken bytes appear too, and must pass through trimming and
 * lower-casing unchanged.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/kit/text/Strings.h"

namespace {

// Reading skips white space, takes one optional sign and stops at the first character that isn't a
// digit, so "-15abc" is -15 while "- 5" is 0. Numbers outside int stop at its limits instead of
// wrapping. A result of 0 therefore doesn't tell whether the text held a number. The ideographic
// space row splits its literal because the 7 would otherwise join the hex escape.
TEST(StringsTest, IntValue) {
    struct Case {
        const char* name;
        const char* text;
        int value;
    } cases[] = {
        {"plain", "12", 12},
        {"leading spaces and newline", " \n\t 42", 42},
        {"ideographic space", "\xE3\x80\x80" "7", 7},
        {"plus", "+8", 8},
        {"minus", "-15abc", -15},
        {"trailing letters", "12abc", 12},
        {"decimal", "0.7", 0},
        {"decimal above one", "3.9", 3},
        {"letters only", "abc", 0},
        {"empty", "", 0},
        {"sign alone", "-", 0},
        {"space after sign", "- 5", 0},
        {"max", "2147483647", INT_MAX},
        {"over max saturates", "99999999999999999999", INT_MAX},
        {"min", "-2147483648", INT_MIN},
        {"under min saturates", "-2147483649", INT_MIN},
        {"leading zeros", "0000123", 123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::intValue(c.text), c.value);
    }
}

// White space here goes beyond ASCII: U+3000, U+00A0, U+2028 and U+2029 are removed at the ends,
// but the zero-width space U+200B stays.
TEST(StringsTest, TrimWhitespaceAndNewlines) {
    struct Case {
        const char* name;
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"both ends", "  abc \n", "abc"},
        {"inside kept", " a b ", "a b"},
        {"only spaces", "   ", ""},
        {"line end alone", "\n", ""},
        {"empty", "", ""},
        {"ideographic and no-break spaces", "\xE3\x80\x80张三\xC2\xA0", "张三"},
        {"line separator", "\xE2\x80\xA8x\xE2\x80\xA9", "x"},
        {"chinese untouched", "你好", "你好"},
        {"invalid byte kept", " \xFF ", "\xFF"},
        {"zero-width space is not white space", "\xE2\x80\x8B", "\xE2\x80\x8B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::trimWhitespaceAndNewlines(c.text), c.trimmed);
    }
}

// Runs of digits compare as numbers and the rest as text, so 1.9 comes before 1.10. Leading zeros
// don't count, which makes "1.01" and "1.1" equal though the texts differ; equal here doesn't mean
// identical. When one text is the start of the other, the shorter comes first. The last row
// exceeds 64 bits, so the runs can't simply be read into a built-in integer.
TEST(StringsTest, CompareNumeric) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering order;
    } cases[] = {
        {"1.9", "1.10", std::strong_ordering::less},
        {"1.10", "1.9", std::strong_ordering::greater},
        {"2.0", "2.0", std::strong_ordering::equal},
        {"2", "10", std::strong_ordering::less},
        {"1.0", "1.0.1", std::strong_ordering::less},
        {"1.01", "1.1", std::strong_ordering::equal},
        {"1.2.3", "1.2.12", std::strong_ordering::less},
        {"10.0", "9.9.9", std::strong_ordering::greater},
        {"", "1", std::strong_ordering::less},
        {"", "", std::strong_ordering::equal},
        {"a2", "a10", std::strong_ordering::less},
        {"b1", "a9", std::strong_ordering::greater},
        {"99999999999999999999999", "100000000000000000000000", std::strong_ordering::less},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_TRUE(kit::compareNumeric(c.a, c.b) == c.order);
    }
}

// Each character is lowered by itself: the last letter of the Greek word becomes the ordinary
// sigma, not the form used at a word's end. Broken bytes don't stop the work, as the Z after \x80
// is still lowered.
TEST(StringsTest, Lowercase) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"ABC xyz 123", "abc xyz 123"},
        {"ÄÖÜ ÉÈ", "äöü éè"},
        {"ΣΑΣ Привет", "σασ привет"},
        {"张三 Li", "张三 li"},
        {"\xF0\x9F\x98\x80" "A", "\xF0\x9F\x98\x80" "a"},
        {"A\xE4\xB8", "a\xE4\xB8"},  // a cut character stays as it is
        {"\x80Z", "\x80z"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::lowercase(c.in), c.out) << c.in;
}

// Both text and part are folded before the search, so accents may be on either side. Folding can
// lengthen a text: the sharp s becomes "ss", so the six characters of "Straße" contain the seven
// of "STRASSE", and a length check made before folding would wrongly refuse it. An empty part is
// contained in the text.
TEST(StringsTest, ContainsIgnoringCaseAndDiacritics) {
    struct Case {
        const char* name;
        std::string text, part;
        bool contained;
    };
    const Case cases[] = {
        {"plain", "六楼萌宠专区", "萌宠", true},
        {"absent", "六楼萌宠专区", "美食", false},
        {"case", "Camera North", "NORTH", true},
        {"diacritics in the text", "Café Zürich", "cafe zu", true},
        {"diacritics in the part", "Cafe", "CAFÉ", true},
        {"empty part", "anything", "", true},
        {"empty text", "", "a", false},
        {"longer than the text", "ab", "abc", false},
        {"sharp s folds", "Straße", "STRASSE", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::containsIgnoringCaseAndDiacritics(c.text, c.part), c.contained) << c.name;
}

}  // namespace
