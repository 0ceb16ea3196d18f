#pragma once
// Reading the platform's replies and writing its requests' texts.
//
// A reply is the bytes an exchange received, frame header included: the frame
// [u32 LE L][type][text][closing byte] is its first L + 4 bytes. Its JSON text
// runs from offset 5 up to, not including, the frame's closing byte (or the
// first zero byte), is decoded as GB 18030 and must be an object whose "params"
// object holds "status" (a number, or a text holding one; 1 means success). Values are
// handed out as UTF-8. Lists are texts whose entries are joined by ";".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct PlatformReply {
    std::string m_strJson;   // the reply's JSON text, UTF-8
    nlohmann::json m_params; // the "params" object
    int m_nStatus = 0;       // integer value of "status"

    // False for a reply under 6 bytes, a length field under 2 or beyond the
    // bytes given, text that does not decode or is no JSON, and a reply without
    // a "params" object or without "status".
    bool Read(std::string_view reply);

    bool Has(const char* key) const { return m_params.contains(key); }
    // A string value as it stands, a number as decimal text, anything else empty.
    std::string Text(const char* key) const;
    // A number, or the integer value of a text (0 when it is no number).
    int64_t Number(const char* key) const;
    // The ";"-separated entries of a list value (an empty text is one empty
    // entry), at most kMaxListEntries of them.
    std::vector<std::string> List(const char* key) const;
};

// No reply lists more entries than this; a text of separators alone must not
// cost a vector element per byte.
inline constexpr size_t kMaxListEntries = 10000;

// Integer value of a text with the C library's rules: leading blanks and sign,
// digits up to the first non-digit, 0 when there are none.
int64_t TextNumber(const std::string& text);
// Entries past maxEntries are dropped.
std::vector<std::string> SplitList(const std::string& text, size_t maxEntries = kMaxListEntries);
// A wire number as an int32_t, saturated at the type's limits (converting an
// out-of-range value, a double above all, must never be undefined).
int32_t SaturateToInt32(int64_t v);
// A JSON real as an integer, truncated toward zero and saturated; 0 for NaN.
int64_t RealToInteger(double d);
// A JSON value as an int32_t: integers and reals saturated, texts with the C
// library's rules; `fallback` for anything else.
int32_t JsonInt32(const nlohmann::json& value, int32_t fallback = 0);
// Entry i of a parallel list, or empty when the list is shorter (a malformed
// reply must never be read past its end).
const std::string& ListEntry(const std::vector<std::string>& list, size_t i);

// A text argument of a request as the JSON value to send. Screens pass UTF-8;
// bytes that are not UTF-8 are read as GB 18030; nothing when neither fits
// (the key is then left out of the request).
std::optional<std::string> RequestText(const std::string& bytes);
