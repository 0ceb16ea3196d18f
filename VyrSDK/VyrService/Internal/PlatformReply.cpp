/*
 * Turns the bytes of one platform exchange into values the client can use. Read checks the frame,
 * decodes its text, parses it and keeps "params" and the status; Text, Number and List then look
 * keys up in what Read kept, so it has to run first. The free functions below do the conversions:
 * numbers saturate, and lists split at semicolons.
 */
#include "VyrSDK/VyrService/Internal/PlatformReply.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/kit/text/Encoding.h"

namespace {

int ClampToInt(int64_t v) { return SaturateToInt32(v); }

}  // namespace

int32_t SaturateToInt32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

int64_t RealToInteger(double d) {
    if (std::isnan(d)) return 0;
    // The bounds lie just inside the int64_t range (about 9.223e18), so the cast below is always
    // defined. NaN would pass both comparisons, hence the test before them.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d);
}

int32_t JsonInt32(const nlohmann::json& value, int32_t fallback) {
    // Unsigned comes first because is_number_integer is true for unsigned values too, and reading
    // 18446744073709551615 as int64_t would give -1.
    if (value.is_number_unsigned())
        return value.get<uint64_t>() > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value.get<uint64_t>());
    if (value.is_number_integer()) return SaturateToInt32(value.get<int64_t>());
    if (value.is_number_float()) return SaturateToInt32(RealToInteger(value.get<double>()));
    // A text without digits gives 0 here, not the fallback.
    if (value.is_string()) return SaturateToInt32(TextNumber(value.get<std::string>()));
    return fallback;
}

bool PlatformReply::Read(std::string_view reply) {
    // Cleared first, so a reused object shows nothing of an earlier reply when this one is
    // refused.
    m_strJson.clear();
    m_params = nlohmann::json();
    m_nStatus = 0;
    if (reply.size() < 6) return false;
    // The frame ends where its length says: [u32 L][type][text][closing byte]
    // is L + 4 bytes. A length that does not cover the type and closing byte,
    // or more than came, frames no reply; bytes past the frame are not its text.
    const uint32_t length = uint32_t(uint8_t(reply[0])) | uint32_t(uint8_t(reply[1])) << 8 |
                            uint32_t(uint8_t(reply[2])) << 16 | uint32_t(uint8_t(reply[3])) << 24;
    // Widened before adding: in 32 bits a length of 0xFFFFFFFF plus 4 would wrap to 3 and pass.
    if (length < 2 || uint64_t(length) + 4 > reply.size()) return false;
    // With L = 10 the frame is 14 bytes: the text is the 8 bytes from offset 5, the closing byte
    // sits at 13.
    std::string_view text = reply.substr(5, length - 2);
    if (size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    std::optional<std::string> utf8 = kit::gb18030ToUtf8(text);
    if (!utf8) return false;
    m_strJson = std::move(*utf8);
    // The final false makes a syntax error yield a discarded value instead of an exception.
    nlohmann::json doc = nlohmann::json::parse(m_strJson, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto params = doc.find("params");
    if (params == doc.end() || !params->is_object()) return false;
    auto status = params->find("status");
    if (status == params->end()) return false;
    // Saturated, never truncated: 4294967297 must not pass for 1.
    if (status->is_number_unsigned()) {
        m_nStatus = status->get<uint64_t>() > uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(status->get<uint64_t>());
    } else if (status->is_number_integer()) {
        m_nStatus = ClampToInt(status->get<int64_t>());
    } else if (status->is_number()) {
        m_nStatus = ClampToInt(RealToInteger(status->get<double>()));
    } else if (status->is_string()) {
        m_nStatus = ClampToInt(TextNumber(status->get<std::string>()));
    }
    m_params = std::move(*params);
    // True means readable, not successful: a status of 0, or one of another type such as null,
    // also ends here.
    return true;
}

std::string PlatformReply::Text(const char* key) const {
    auto it = m_params.find(key);
    if (it == m_params.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

int64_t PlatformReply::Number(const char* key) const {
    auto it = m_params.find(key);
    if (it == m_params.end()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : it->get<int64_t>();
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number()) return RealToInteger(it->get<double>());
    if (it->is_string()) return TextNumber(it->get<std::string>());
    return 0;
}

// A missing key yields one empty entry, not an empty vector.
std::vector<std::string> PlatformReply::List(const char* key) const { return SplitList(Text(key)); }

int64_t TextNumber(const std::string& text) {
    // strtoll saturates instead of overflowing, unlike a hand-rolled atoll.
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<std::string> SplitList(const std::string& text, size_t maxEntries) {
    std::vector<std::string> out;
    size_t start = 0;
    // "a;;b;" gives "a", "", "b", "". With maxEntries 2, "a;b;c" gives "a", "b".
    while (out.size() < maxEntries) {
        size_t semi = text.find(';', start);
        if (semi == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, semi - start));
        start = semi + 1;
    }
    return out;
}

const std::string& ListEntry(const std::vector<std::string>& list, size_t i) {
    // Static, so the reference returned for a missing entry stays valid.
    static const std::string empty;
    return i < list.size() ? list[i] : empty;
}

std::optional<std::string> RequestText(const std::string& bytes) {
    // Up to the first zero byte, as a C text would be read.
    std::string text(bytes.c_str());
    if (kit::isValidUtf8(text)) return text;
    return kit::gb18030ToUtf8(text);
}
