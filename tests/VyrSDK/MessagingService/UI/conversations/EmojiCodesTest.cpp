// Emoji codes of text messages: both conversions for every panel emoji, inside
// other text, and characters outside the panel left whole.
#include <gtest/gtest.h>

#include <string>

#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/Emoji.h"

using Helper = ConvertToCommonEmoticonsHelper;

namespace {

struct PanelEntry {
    const char* emoji;
    const char* code;
};

// Written out independently of the implementation's table, in panel order.
const PanelEntry kPanel[] = {
    {"😊", "[):]"},  {"😃", "[:D]"},  {"😉", "[;)]"},  {"😮", "[:-o]"}, {"😋", "[:p]"},  {"😎", "[(H)]"},
    {"😡", "[:@]"},  {"😖", "[:s]"},  {"😳", "[:$]"},  {"😞", "[:(]"},  {"😭", "[:'(]"}, {"😐", "[:|]"},
    {"😇", "[(a)]"}, {"😬", "[8o|]"}, {"😆", "[8-|]"}, {"😱", "[+o(]"}, {"🎅", "[<o)]"}, {"😴", "[|-)]"},
    {"😕", "[*-)]"}, {"😷", "[:-#]"}, {"😯", "[:-*]"}, {"😏", "[^o)]"}, {"😑", "[8-)]"}, {"💖", "[(|)]"},
    {"💔", "[(u)]"}, {"🌙", "[(S)]"}, {"🌟", "[(*)]"}, {"🌞", "[(#)]"}, {"🌈", "[(R)]"}, {"😍", "[({)]"},
    {"😚", "[(})]"}, {"💋", "[(k)]"}, {"🌹", "[(F)]"}, {"🍂", "[(W)]"}, {"👍", "[(D)]"},
};

TEST(EmojiCodes, PanelHoldsTheEmojiInPanelOrder) {
    auto faces = EmojiEmoticons::allEmoticons();
    ASSERT_EQ(faces.size(), std::size(kPanel));
    for (size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(faces[i], kPanel[i].emoji) << "position " << i;
    EXPECT_EQ(Emoji::allEmoji(), faces);
}

TEST(EmojiCodes, EveryPanelEmojiConvertsBothWays) {
    for (const auto& e : kPanel) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(Helper::convertToCommonEmoticons(e.emoji), e.code);
        EXPECT_EQ(Helper::convertToSystemEmoticons(e.code), e.emoji);
        // Inside mixed text (Chinese, ASCII, an emoji outside the panel) only the
        // emoji or code itself changes.
        std::string withEmoji = std::string("你好😀a") + e.emoji + "b " + e.emoji;
        std::string withCode = std::string("你好😀a") + e.code + "b " + e.code;
        EXPECT_EQ(Helper::convertToCommonEmoticons(withEmoji), withCode);
        EXPECT_EQ(Helper::convertToSystemEmoticons(withCode), withEmoji);
        EXPECT_TRUE(Helper::stringIsFace(e.emoji));
    }
}

TEST(EmojiCodes, TextCases) {
    struct Case {
        const char* name;
        std::string text;
        std::string toCodes;
        std::string toEmoji;
    } cases[] = {
        {"plain text", "hello 世界", "hello 世界", "hello 世界"},
        {"empty", "", "", ""},
        {"two codes in a row", "[):][(D)]", "[):][(D)]", "😊👍"},
        {"two emoji in a row", "😊👍", "[):][(D)]", "😊👍"},
        {"code inside words", "ok[:D]go", "ok[:D]go", "ok😃go"},
        {"unclosed code", "[:D", "[:D", "[:D"},
        {"codes are case-sensitive", "[(d)][:d]", "[(d)][:d]", "[(d)][:d]"},
        {"outside the panel stays whole", "😀🙏x", "😀🙏x", "😀🙏x"},
        {"variation selector kept", "👍\xEF\xB8\x8F", "[(D)]\xEF\xB8\x8F", "👍\xEF\xB8\x8F"},
        {"sending", "👍 ok", "[(D)] ok", "👍 ok"},
        {"received", "[:'(]", "[:'(]", "😭"},
        // 😀 is F0 9F 98 80 and 😊 F0 9F 98 8A: same first three bytes, no match.
        {"near neighbours", "😀😊😀", "😀[):]😀", "😀😊😀"},
        {"printf-like text", "%s%n[:p]", "%s%n[:p]", "%s%n😋"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Helper::convertToCommonEmoticons(c.text), c.toCodes);
        EXPECT_EQ(Helper::convertToSystemEmoticons(c.text), c.toEmoji);
    }
}

TEST(EmojiCodes, StringIsFaceOnlyForOnePanelEmoji) {
    EXPECT_TRUE(Helper::stringIsFace("😊"));
    EXPECT_FALSE(Helper::stringIsFace("😊😊"));
    EXPECT_FALSE(Helper::stringIsFace("[):]"));
    EXPECT_FALSE(Helper::stringIsFace(""));
    EXPECT_FALSE(Helper::stringIsFace("😀"));
}

TEST(EmojiCodes, EmojiWithCodeEncodesUtf8) {
    EXPECT_EQ(Emoji::emojiWithCode(0x1F60A), "\xF0\x9F\x98\x8A");
    EXPECT_EQ(Emoji::emojiWithCode(0x41), "A");
    EXPECT_EQ(Emoji::emojiWithCode(0x4F60), "你");
    // Beyond the 18 bits a four-byte form can carry by its low bits alone:
    // still the right character, not a different one.
    EXPECT_EQ(Emoji::emojiWithCode(0x10FFFD), "\xF4\x8F\xBF\xBD");
    EXPECT_EQ(Emoji::emojiWithCode(0xD800), "");
    EXPECT_EQ(Emoji::emojiWithCode(0x110000), "");
}

}  // namespace
