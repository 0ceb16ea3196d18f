/*
 * Checks conversion between UTF-8 and GB18030, Shift-JIS and Latin-1. Most rows give the exact
 * bytes and are converted both ways, so an error that cancels itself out in a round trip still
 * shows. Bytes that are malformed, or characters that the target can't hold, must give an absent
 * result.
 */
#include <gtest/gtest.h>

#include "platform/kit/text/Encoding.h"

namespace {

// The four-byte row can be worked out by hand: (0x94 - 0x90) * 12600 + 9 * 1260 + (0xFC - 0x81) *
// 10 + 6 = 62976 = 0xF600, the distance of U+1F600 from U+10000.
TEST(EncodingTest, Gb18030RoundTrips) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string gb;
    } cases[] = {
        {"empty", "", ""},
        {"ascii", "admin 123", "admin 123"},
        {"name", "张三", "\xD5\xC5\xC8\xFD"},
        {"mixed", "a张b", "a\xD5\xC5" "b"},
        {"four-byte form", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},  // U+1F600, outside the two-byte range
        {"euro", "\xE2\x82\xAC", "\xA2\xE3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::utf8ToGb18030(c.utf8), c.gb);
        EXPECT_EQ(kit::gb18030ToUtf8(c.gb), c.utf8);
    }
}

TEST(EncodingTest, InvalidInputIsReportedNotThrown) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // After a lead byte such as 0xD5 comes a digit (four-byte form) or a byte from 0x40 up; 0x20
    // is neither.
    const Case badGb[] = {
        {"lone lead byte", "\xD5"},
        {"lead byte at the end", "ab\xD5"},
        {"bad trail byte", "\xD5\x20"},
        {"cut four-byte form", "\x94\x39\xFC"},
        {"0xFF", "\xFF"},
    };
    for (const auto& c : badGb) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::gb18030ToUtf8(c.bytes), std::nullopt);
    }
    // The validity check and the converter must agree on each row. In the last one a good first
    // character doesn't rescue the text: no partial result is returned.
    const Case badUtf8[] = {
        {"continuation alone", "\x80"},
        {"cut sequence", "\xE5\xBC"},
        {"overlong slash", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"valid then invalid", "张\xFF"},
    };
    for (const auto& c : badUtf8) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(kit::isValidUtf8(c.bytes));
        EXPECT_EQ(kit::utf8ToGb18030(c.bytes), std::nullopt);
    }
}

}  // namespace

TEST(EncodingTest, ShiftJisAndLatin1) {
    struct Case {
        const char* what;
        std::string utf8;
        std::optional<std::string> sjis;
    };
    // One character without a Shift-JIS code fails the whole text, even after two that have one;
    // nothing is replaced by a substitute. In the kana row the second bytes 0x4a and 0x69 are also
    // ASCII letters, so the bytes must be read in pairs.
    const Case cases[] = {
        {"ASCII keeps its bytes, backslash and tilde too", "a\\b~c", "a\\b~c"},
        {"kana", "カナ", std::string("\x83\x4a\x83\x69")},
        {"kanji shared with Chinese", "中文", std::string("\x92\x86\x95\xb6")},
        {"simplified Chinese outside Shift-JIS", "中文测试", std::nullopt},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kit::utf8ToShiftJis(c.utf8), c.sjis);
        if (c.sjis) {
            EXPECT_EQ(kit::shiftJisToUtf8(*c.sjis), c.utf8);
        }
    }
    EXPECT_FALSE(kit::utf8ToShiftJis("\xff"));
    EXPECT_FALSE(kit::shiftJisToUtf8("\x83"));  // a lead byte cut short
    EXPECT_EQ(kit::latin1ToUtf8("caf\xe9"), "café");
}
