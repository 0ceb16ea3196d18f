/*
 * Trims, parses, compares, lower-cases and searches UTF-8 text. Trimming and lower-casing step by
 * whole code points through decodeUtf8At, where a length of 0 marks bytes that do not decode.
 * Number parsing and comparison look at ASCII digits byte by byte. Searching goes through ICU,
 * which reduces both texts to one plain form before looking for the part.
 */
#include "platform/kit/text/Strings.h"

#include <climits>
#include <cstdint>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/kit/text/Encoding.h"

namespace kit {
namespace {

// Length of the white space at the start of s.
size_t leadingWhitespace(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp;
        size_t len = decodeUtf8At(s, i, cp);
        // Undecodable bytes count as content and end the white space, so they are not trimmed
        // away.
        if (len == 0 || !isWhitespaceOrNewline(cp)) break;
        i += len;
    }
    return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isWhitespaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    // For text that is all white space, begin reaches the end, the loop below does not run and the
    // result is empty.
    size_t begin = leadingWhitespace(text);
    size_t end = text.size();
    // Walk back one code point at a time: find each one's first byte, then decode it.
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        char32_t cp;
        size_t len = decodeUtf8At(text, start, cp);
        // The decoded length must cover exactly the bytes walked back over. A stray continuation
        // byte or a cut-off sequence fails this and stays in the result.
        if (len != end - start || !isWhitespaceOrNewline(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

// Gathers the digits as a positive 64-bit number and applies the sign last. The clamp keeps n at
// or below 2147483648 between digits, so the next multiplication by ten cannot overflow.
int intValue(std::string_view text) {
    size_t i = leadingWhitespace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > int64_t(INT_MAX) + 1) {  // past either limit: the rest cannot bring it back
            n = int64_t(INT_MAX) + 1;
            break;
        }
    }
    // The negative range reaches one further than the positive: "-2147483648" leaves n at INT_MAX
    // + 1 and returns INT_MIN, while the same digits without the sign return INT_MAX.
    if (negative) return n > int64_t(INT_MAX) ? INT_MIN : static_cast<int>(-n);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

std::strong_ordering compareNumeric(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Skips leading zeros but leaves the last digit, so "000" still compares as "0".
            size_t zi = i, zj = j;
            while (zi + 1 < ei && a[zi] == '0') ++zi;
            while (zj + 1 < ej && b[zj] == '0') ++zj;
            // Without leading zeros, the longer run is the larger number.
            if (auto c = (ei - zi) <=> (ej - zj); c != 0) return c;
            // The runs are now equally long, so text order is number order. Digits are never
            // converted, and a run of any length compares without overflow.
            if (auto c = a.substr(zi, ei - zi).compare(b.substr(zj, ej - zj)); c != 0)
                return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
            i = ei;
            j = ej;
            continue;
        }
        // UTF-8 byte order is code point order.
        auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca <=> cb;
        ++i;
        ++j;
    }
    // At least one text is used up here, so the one with bytes left is greater. Equal does not
    // mean identical: "1.01" and "1.1" both end with nothing left.
    return (a.size() - i) <=> (b.size() - j);
}

std::string lowercase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len = decodeUtf8At(text, i, cp);
        if (len == 0) {
            // Copies one undecodable byte and tries again at the next, so a valid character after
            // it is still mapped.
            out.push_back(text[i++]);
            continue;
        }
        if (cp < 0x80) {
            out.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp + 0x20) : static_cast<char>(cp));
        } else {
            auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
            if (lower < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (lower >> 6)));
            } else if (lower < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (lower >> 12)));
                out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (lower >> 18)));
                out.push_back(static_cast<char>(0x80 | ((lower >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
            }
            out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
        }
        // Moves on by the source length, which can differ from what was written: U+023A takes two
        // bytes, its lower-case U+2C65 three.
        i += len;
    }
    return out;
}

namespace {
// Decomposed, marks removed, case folded: the form two texts are compared in.
icu::UnicodeString searchForm(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        // A code point beyond U+FFFF takes two UTF-16 units, and both must be skipped.
        i += U16_LENGTH(c);
    }
    return bare.foldCase();
}
}  // namespace

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    const icu::UnicodeString needle = searchForm(part);
    // A part made of nothing but combining marks is empty in this form and counts as contained.
    if (needle.isEmpty()) return true;
    return searchForm(text).indexOf(needle) >= 0;
}

}  // namespace kit
