#include "VyrSDK/MessagingService/UI/contacts/ChineseToPinyin.h"

#include <iconv.h>

#include <cerrno>

#include "VyrSDK/MessagingService/UI/contacts/PinyinTables.h"

namespace {

// One converter per thread: iconv_t carries shift state and is not shareable.
class Gb18030Encoder {
public:
    Gb18030Encoder() : cd_(iconv_open("GB18030", "UTF-8")) {}
    ~Gb18030Encoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Gb18030Encoder(const Gb18030Encoder&) = delete;
    Gb18030Encoder& operator=(const Gb18030Encoder&) = delete;

    // Invalid or truncated UTF-8 is skipped a byte at a time, so a damaged name
    // still gives the key of what is readable.
    std::string encode(std::string_view utf8) {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(utf8.data());
        size_t inLeft = utf8.size();
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                // EILSEQ, EINVAL (truncated at the end) or a character GB 18030 lacks.
                ++in;
                --inLeft;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string_view ChineseToPinyin::syllableForZoneCode(int code) {
    using namespace pinyin_tables;
    int pos = code % 100;
    if (pos < 1 || pos > 94) return {};
    if (code >= kFirstLevel[0].first && code <= kFirstLevel[kFirstLevelCount - 1].last) {
        int lo = 0, hi = kFirstLevelCount - 1;
        while (lo < hi) {  // last range starting at or before code
            int mid = (lo + hi + 1) / 2;
            if (kFirstLevel[mid].first <= code) lo = mid;
            else hi = mid - 1;
        }
        return code <= kFirstLevel[lo].last ? kFirstLevel[lo].syllable : std::string_view{};
    }
    if (code >= 5601 && code <= 8794) return kSecondLevel[code - 5601];
    return {};
}

char ChineseToPinyin::firstLetterForCharacter(char16_t c) {
    if (c < 0x4E00 || c > 0x9FA5) return '#';
    return pinyin_tables::kFirstLetters[c - 0x4E00];
}

std::string ChineseToPinyin::keyFromGb18030(std::string_view bytes) {
    std::string key;
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            key.push_back(static_cast<char>(b >= 0x60 ? b - 0x20 : b));
            ++i;
            continue;
        }
        // A lead byte with nothing after it ends the walk; never read past the end.
        if (i + 1 >= bytes.size()) break;
        auto b2 = static_cast<unsigned char>(bytes[i + 1]);
        if (b >= 0xA1 && b2 >= 0xA1) {
            key.append(syllableForZoneCode((b - 0xA0) * 100 + (b2 - 0xA0)));
            i += 2;
        } else {
            ++i;  // the second byte is looked at on its own
        }
    }
    return key;
}

std::optional<std::string> ChineseToPinyin::pinyinFromChineseString(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    thread_local Gb18030Encoder encoder;
    return keyFromGb18030(encoder.encode(utf8));
}

char ChineseToPinyin::sortSectionTitle(std::string_view utf8) {
    if (utf8.empty()) return '#';
    auto c = static_cast<unsigned char>(utf8[0]);
    char title;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        title = static_cast<char>(c);
    } else if ((c >> 4) == 0xE && utf8.size() >= 3 && (utf8[1] & 0xC0) == 0x80 && (utf8[2] & 0xC0) == 0x80) {
        // Only three-byte sequences can hold U+4E00..U+9FA5.
        char16_t cp = static_cast<char16_t>(((c & 0x0F) << 12) | ((utf8[1] & 0x3F) << 6) | (utf8[2] & 0x3F));
        title = firstLetterForCharacter(cp);
    } else {
        title = '#';
    }
    if (static_cast<unsigned char>(title) >= 0x60) title = static_cast<char>(title - 0x20);
    return title;
}
