/*
 * Converts text between UTF-8 and other encodings through iconv, and checks and decodes UTF-8 by
 * hand. The public converters differ in the encoding names they pass to one shared routine, which
 * grows its buffer as needed and gives all of the text or nothing. Those that start from UTF-8
 * validate it first with the decoder below.
 */
#include "platform/kit/text/Encoding.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace kit {
namespace {

std::optional<std::string> convert(std::string_view in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // The iconv in use does not know one of the encodings; callers see this as a failed
    // conversion.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t done = 0;
    bool ok = true;
    while (srcLeft > 0) {
        // Worked out afresh on each pass, since resize() may have moved the buffer.
        char* dst = out.data() + done;
        size_t dstLeft = out.size() - done;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        done = out.size() - dstLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                // iconv has already moved src past what it converted, so the next pass carries on
                // from there with more room.
                out.resize(out.size() * 2);
                continue;
            }
            ok = false;  // EILSEQ or EINVAL: invalid or truncated input
            break;
        }
    }
    if (ok) {
        // Flush any shift state.
        char* dst = out.data() + done;
        size_t dstLeft = out.size() - done;
        if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) ok = false;
        done = out.size() - dstLeft;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(done);
    return out;
}

}  // namespace

std::optional<std::string> gb18030ToUtf8(std::string_view gb) {
    if (gb.empty()) return std::string();
    return convert(gb, "UTF-8", "GB18030");
}

std::optional<std::string> utf8ToGb18030(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    // Settles what counts as valid UTF-8 here, whatever the linked iconv would tolerate.
    if (!isValidUtf8(utf8)) return std::nullopt;
    return convert(utf8, "GB18030", "UTF-8");
}

std::optional<std::string> shiftJisToUtf8(std::string_view sjis) {
    if (sjis.empty()) return std::string();
    return convert(sjis, "UTF-8", "CP932");
}

std::optional<std::string> utf8ToShiftJis(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    if (!isValidUtf8(utf8)) return std::nullopt;
    return convert(utf8, "CP932", "UTF-8");
}

std::optional<std::string> latin1ToUtf8(std::string_view latin1) {
    if (latin1.empty()) return std::string();
    return convert(latin1, "UTF-8", "ISO-8859-1");
}

bool isValidUtf8(std::string_view s) {
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        size_t len = decodeUtf8At(s, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// The lead byte gives the length and the top bits, and each following byte adds six more: E6 9C 88
// goes from 0x6 to 0x19C to 0x6708. On failure codePoint is left untouched.
size_t decodeUtf8At(std::string_view s, size_t i, char32_t& codePoint) {
    if (i >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
        codePoint = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Each length has a smallest code point, which rules out overlong forms: C0 AF would decode to
    // 0x2F, which fits in one byte.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    codePoint = cp;
    return len;
}

}  // namespace kit
