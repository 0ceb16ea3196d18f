#pragma once
// Sort keys for names written in Chinese characters, Latin letters or both:
// the readings without tones, in capitals, run together ("张三" -> "ZHANGSAN",
// "Li Ming" -> "LI MING"). Stateless; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

class ChineseToPinyin {
public:
    // The key of a UTF-8 string; nullopt for an empty one. Bytes that are not
    // valid UTF-8 are skipped.
    static std::optional<std::string> pinyinFromChineseString(std::string_view utf8);
    // The index letter of the first character: 'A'-'Z' or '#'.
    static char sortSectionTitle(std::string_view utf8);

    // The key of GB 18030 bytes, walked byte by byte: ASCII passes (0x60-0x7F
    // lowered by 0x20), a pair of bytes both >= 0xA1 is a zone code and gives
    // its syllable, any other byte >= 0x80 gives nothing.
    static std::string keyFromGb18030(std::string_view bytes);
    // The syllable of a GB 2312 zone code (zone * 100 + position), "" if none.
    static std::string_view syllableForZoneCode(int code);
    // The first letter of a character U+4E00..U+9FA5, '#' for any other.
    static char firstLetterForCharacter(char16_t c);
};
