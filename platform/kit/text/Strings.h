#pragma once
// Small text operations with the platform's meaning, on UTF-8 text.

#include <compare>
#include <string>
#include <string_view>

namespace kit {

// White space or a line end: U+0009-U+000D, U+0085 and the Unicode separators
// (U+0020, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool isWhitespaceOrNewline(char32_t c);

// The text without white space and line ends at either end.
std::string trimWhitespaceAndNewlines(std::string_view text);

// The integer at the start of the text: white space skipped, then an optional
// sign and the decimal digits that follow; 0 when there are none. Out-of-range
// values saturate at INT32_MIN / INT32_MAX. "12abc" -> 12, "0.7" -> 0, "abc" -> 0.
int intValue(std::string_view text);

// Compares two texts with runs of decimal digits taken as numbers, so
// "1.9" < "1.10" and "2" < "10"; other characters compare by code point.
// Leading zeros do not count ("1.01" == "1.1"); when one text is a prefix of
// the other, the shorter comes first.
std::strong_ordering compareNumeric(std::string_view a, std::string_view b);

// The text with every character mapped to its lower-case form (Unicode simple
// case mapping: "ÄBC" -> "äbc"; characters without case stay). Bytes that are
// not well-formed UTF-8 are kept as they are.
std::string lowercase(std::string_view text);

// Whether `text` contains `part` when case and diacritics are ignored ("Café"
// contains "CAFE"), as a search field matches. The empty part is contained in
// every text.
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view part);

}  // namespace kit
