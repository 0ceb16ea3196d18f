#pragma once
// The 35 emoji of the chat's emoji panel, as UTF-8 texts.

#include <cstdint>
#include <string>
#include <vector>

class Emoji {
public:
    // The UTF-8 text of one Unicode scalar value; empty for a surrogate or a
    // value beyond U+10FFFF, which no text may hold.
    static std::string emojiWithCode(uint32_t codePoint);
    // A new list of the panel's emoji, in panel order.
    static std::vector<std::string> allEmoji();
};

class EmojiEmoticons {
public:
    // The panel's emoji in panel order (a button's tag is its index).
    static std::vector<std::string> allEmoticons();
};
