/*
 * Encodes code points as UTF-8 and builds the panel's emoji list from
 * ConvertToCommonEmoticonsHelper::panelFaces(), whose order therefore decides the index of each
 * emoji.
 */
#include "VyrSDK/MessagingService/UI/conversations/Emoji.h"

#include "VyrSDK/MessagingService/UI/conversations/ConvertToCommonEmoticonsHelper.h"

std::string Emoji::emojiWithCode(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF) return {};
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        // Four bytes carry 3 + 6 + 6 + 6 bits. U+1F604 splits into 0, 0x1F, 0x18 and 0x04 and
        // becomes F0 9F 98 84. A larger value than the limit above skips every branch and leaves
        // the text empty.
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::vector<std::string> Emoji::allEmoji() { return EmojiEmoticons::allEmoticons(); }

std::vector<std::string> EmojiEmoticons::allEmoticons() {
    std::vector<std::string> faces;
    for (const auto& face : ConvertToCommonEmoticonsHelper::panelFaces())
        faces.push_back(Emoji::emojiWithCode(face.codePoint));
    return faces;
}
