/*
 * Checks three small text helpers: the MD5 digest of a text, the test for Chinese characters, and
 * the date formatters. The first two run by tables with one named test per row. The formatter
 * tests work directly on the objects they are given, and the one that formats a moment sets the
 * default time zone for its own length and restores it at the end.
 */
#include <gtest/gtest.h>

#include "app/core/NSDateFormatterCategory.h"
#include "app/core/NSStringMD5.h"
#include "app/core/NSStringValid.h"
#include "platform/kit/text/TimeZone.h"

namespace {

struct Md5Case {
    const char* name;
    // A std::string and not a C string, so that a row can carry a NUL inside its text.
    std::string text;
    const char* digest;
};

class Md5Test : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Test, LowerCaseHexOfTheUtf8BytesUpToTheFirstNul) {
    EXPECT_EQ(NSStringMD5::md5(GetParam().text), GetParam().digest);
}

// The last row holds four bytes, but its digest is that of "a" alone, because hashing stops at the
// NUL.
INSTANTIATE_TEST_SUITE_P(Table, Md5Test,
                         ::testing::Values(Md5Case{"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
                                           Md5Case{"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
                                           Md5Case{"chinese", "中文", "a7bac2239fcdcb3a067903d8077c4a07"},
                                           Md5Case{"endsAtNul", std::string("a\0bc", 4),
                                                   "0cc175b9c0f1b6a831c399e269772661"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChineseCase {
    const char* name;
    const char* text;
    bool chinese;
};

class IsChineseTest : public ::testing::TestWithParam<ChineseCase> {};

TEST_P(IsChineseTest, WholeTextInTheUnifiedIdeographRange) {
    EXPECT_EQ(NSStringValid::isChinese(GetParam().text), GetParam().chinese);
}

// The rows stand on both edges of the range: U+9FA5 is the last character accepted and U+9FA6 the
// first one past it. One foreign character, even a space, spoils the whole text, and an empty text
// is not Chinese. The last row holds the first two of the three bytes of "中", so it is cut off in
// the middle of a character.
INSTANTIATE_TEST_SUITE_P(Table, IsChineseTest,
                         ::testing::Values(ChineseCase{"twoCharacters", "中文", true},
                                           ChineseCase{"firstOfRange", "\u4e00", true},
                                           ChineseCase{"lastOfRange", "\u9fa5", true},
                                           ChineseCase{"pastTheRange", "\u9fa6", false},
                                           ChineseCase{"extensionA", "\u3400", false},
                                           ChineseCase{"empty", "", false},
                                           ChineseCase{"withLatin", "中a", false},
                                           ChineseCase{"withSpace", "中 文", false},
                                           ChineseCase{"notUtf8", "\xe4\xb8", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateFormatterCategoryTest, EveryCallGivesANewFormatter) {
    kit::DateFormatter first = NSDateFormatterCategory::dateFormatterWithFormat("M月d日");
    kit::DateFormatter second = NSDateFormatterCategory::dateFormatterWithFormat("M月d日");
    // Changing one formatter must not show in the other, which it would if the helper handed out a
    // shared one for equal formats.
    first.setDateFormat("HH:mm");
    EXPECT_EQ(second.dateFormat(), "M月d日");
    EXPECT_EQ(NSDateFormatterCategory::defaultDateFormatter().dateFormat(), "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(NSDateFormatterCategory::dateFormatter().dateFormat(), "");
}

// Formats and parses in the current time zone (Shanghai here) at a fixed moment.
TEST(DateFormatterCategoryTest, FormatsAndParsesByTheTable) {
    // The checks below are all EXPECTs, which carry on after a failure; an ASSERT would return
    // early and leave the zone changed for later tests.
    const std::string zone = kit::TimeZone::defaultName();
    kit::TimeZone::setDefault("Asia/Shanghai");
    // The five seconds past noon show whether the seconds are written and read back.
    const kit::Date moment{1'714'536'005};  // 2024-05-01 12:00:05 in Shanghai
    struct Case {
        const char* name;
        kit::DateFormatter formatter;
        const char* text;
        bool parsesBack;  // to the same moment
    } cases[] = {
        {"default", NSDateFormatterCategory::defaultDateFormatter(), "2024-05-01 12:00:05", true},
        {"day in Chinese", NSDateFormatterCategory::dateFormatterWithFormat("yyyy年M月d日"), "2024年5月1日", false},
        {"time of day", NSDateFormatterCategory::dateFormatterWithFormat("HH:mm"), "12:00", false},
        {"no format", NSDateFormatterCategory::dateFormatter(), "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.formatter.stringFromDate(moment), c.text) << c.name;
        // Formats that leave out part of the moment cannot return it, so false only skips this
        // check; it does not say that parsing fails.
        if (c.parsesBack) {
            EXPECT_EQ(c.formatter.dateFromString(c.text), moment) << c.name;
        }
    }
    // The default format wants the time as well, so a bare day gives no date instead of midnight.
    EXPECT_FALSE(NSDateFormatterCategory::defaultDateFormatter().dateFromString("2024-05-01"));
    EXPECT_FALSE(NSDateFormatterCategory::defaultDateFormatter().dateFromString("yesterday"));
    kit::TimeZone::setDefault(zone);
}

}  // namespace
