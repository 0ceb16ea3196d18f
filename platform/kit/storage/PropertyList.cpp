/*
 * Converts between kit::Value trees and libplist node trees, and between those and bytes. Reading
 * picks the format by its first eight bytes, runs the matching plist_limits check, lets libplist
 * parse, and then fromPlist copies the nodes into a Value. Writing goes the other way: validate()
 * first, then toPlist, then libplist's exporter. The order matters, as libplist must not see input
 * beyond the limits and toPlist relies on validated values. No state is kept between calls.
 */
#include "platform/kit/storage/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PlistLimits.h"
#include "platform/kit/text/Encoding.h"

namespace kit {
namespace {

// Property lists count dates from 2001-01-01T00:00:00Z.
constexpr double kSeconds1970To2001 = 978307200.0;
// Largest expanded tree a binary list may unfold to.
constexpr size_t kMaxNodes = size_t(1) << 21;

// Frees a node together with everything below it, so only the root of a tree may be held in a
// PlistPtr.
struct PlistFree {
    void operator()(void* p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

void putBE64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

// libplist's date API takes 32-bit seconds (1933 to 2069), but the cache keeps
// dates in the year 4001. Its binary codec holds the full double, so dates go
// in and out through a one-object binary list.
plist_t newDate(double secondsSince2001) {
    // The initialiser zeroes the remaining bytes, so only non-zero ones are set below. The layout
    // is an 8-byte header, the marker 0x33 (a date of 8 bytes), the double at 9 to 16, a one-byte
    // offset table at 17 and the trailer from 18.
    uint8_t b[50] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x33};
    uint64_t bits;
    std::memcpy(&bits, &secondsSince2001, sizeof bits);
    putBE64(b + 9, bits);
    b[17] = 8;   // offset table: object 0 at byte 8
    b[24] = 1;   // offset size
    b[25] = 1;   // reference size
    b[33] = 1;   // one object; top object 0
    b[49] = 17;  // offset table at byte 17
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(b), sizeof b, &node);
    return node;
}

std::optional<double> dateValue(plist_t node) {
    // Written alone, the date is the list's first object: its marker lands at byte 8, right after
    // the header, and its big-endian double at bytes 9 to 16.
    PlistPtr copy(plist_copy(node));
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.get(), &bin, &length);
    std::optional<double> out;
    if (bin && length >= 17 && static_cast<uint8_t>(bin[8]) == 0x33) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<uint8_t>(bin[9 + i]);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out = d;
    }
    std::free(bin);
    return out;
}

// The NUL check is separate because toPlist hands text to libplist through c_str(), which would
// cut it at the first NUL.
bool isPlainText(const std::string& s) { return std::memchr(s.data(), 0, s.size()) == nullptr && isValidUtf8(s); }

// Depth counts the value itself, so callers start at 1. fromPlist counts the same way, which makes
// the nesting limit equal for reading and writing.
bool validate(const Value& v, int depth) {
    if (depth > PropertyList::kMaxDepth) return false;
    switch (v.kind()) {
        case Value::Kind::Null: return false;
        case Value::Kind::Text: return isPlainText(v.asText());
        case Value::Kind::Array:
            for (const auto& e : v.asArray())
                if (!validate(e, depth + 1)) return false;
            return true;
        case Value::Kind::Dictionary:
            for (const auto& [k, e] : v.asDictionary())
                if (!isPlainText(k) || !validate(e, depth + 1)) return false;
            return true;
        default: return true;
    }
}

// The value must have passed validate().
plist_t toPlist(const Value& v, PropertyListFormat format) {
    switch (v.kind()) {
        case Value::Kind::Null: return nullptr;
        case Value::Kind::Bool: return plist_new_bool(v.asBool() ? 1 : 0);
        // The cast keeps the 64 bits, so -1 becomes 18446744073709551615 in the node; fromPlist
        // casts back and gets -1.
        case Value::Kind::Integer: return plist_new_uint(static_cast<uint64_t>(v.asInteger()));
        case Value::Kind::Real: return plist_new_real(v.asReal());
        case Value::Kind::Text: return plist_new_string(v.asText().c_str());
        case Value::Kind::Data: {
            const auto& d = v.asData();
            return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
        }
        case Value::Kind::Date: {
            double s = v.asDate().secondsSince1970 - kSeconds1970To2001;
            // Rounds towards the past on both sides of 2001: 0.5 becomes 0 and -0.5 becomes -1,
            // where cutting off the fraction would give 0.
            if (format == PropertyListFormat::Xml) s = std::floor(s);
            return newDate(s);
        }
        case Value::Kind::Array: {
            plist_t a = plist_new_array();
            // The array takes ownership of the appended node, as a dictionary does below, so
            // freeing the root frees all of it.
            for (const auto& e : v.asArray()) plist_array_append_item(a, toPlist(e, format));
            return a;
        }
        case Value::Kind::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [k, e] : v.asDictionary()) plist_dict_set_item(d, k.c_str(), toPlist(e, format));
            return d;
        }
    }
    return nullptr;
}

// Copies and releases a string that libplist allocated. Null stays distinct from an empty string,
// which the dictionary loop needs to find its end.
std::optional<std::string> takeString(char* s) {
    if (!s) return std::nullopt;
    std::string out(s);
    std::free(s);
    return out;
}

// Copies the node into a Value and leaves the node with the caller. One element that cannot be
// converted makes the whole result nothing, so no partly read list comes out.
std::optional<Value> fromPlist(plist_t node, int depth) {
    // A failed parse leaves the root null and ends here too.
    if (!node || depth > PropertyList::kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            // Not plist_get_string_val: it asserts (and aborts) on a NUL inside.
            uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            if (!s) return std::nullopt;
            // Built with the explicit length, so a NUL inside stays in the text and isPlainText
            // can refuse it.
            std::string text(s, length);
            if (!isPlainText(text)) return std::nullopt;  // could never be written back
            return Value(std::move(text));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            // When no buffer came back the length is ignored and the data is empty.
            kit::Data d(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + (bytes ? length : 0));
            std::free(bytes);
            return Value(std::move(d));
        }
        case PLIST_DATE: {
            auto s = dateValue(node);
            // The double comes straight from the file's bits, which can also spell infinity or
            // NaN.
            if (!s || !std::isfinite(*s)) return std::nullopt;
            return Value(Date{*s + kSeconds1970To2001});
        }
        case PLIST_ARRAY: {
            kit::Array a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto e = fromPlist(plist_array_get_item(node, i), depth + 1);
                if (!e) return std::nullopt;
                a.push_back(std::move(*e));
            }
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            kit::Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            bool ok = it != nullptr;
            while (ok) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                auto k = takeString(key);
                // Only a missing key together with a missing item means the end; either one
                // missing alone is refused below.
                if (!k && !item) break;  // the end
                auto e = fromPlist(item, depth + 1);  // a key without a value is damage
                if (!k || !isPlainText(*k) || !e) {
                    ok = false;
                    break;
                }
                // Should a key come up twice, the later value replaces the earlier one.
                d[std::move(*k)] = std::move(*e);
            }
            // The iterator is a separate allocation that the node tree does not own, so it is
            // freed on success and failure alike.
            std::free(it);
            if (!ok) return std::nullopt;
            return Value(std::move(d));
        }
        default: return std::nullopt;  // keys only appear inside dictionaries; UIDs have no Value kind
    }
}

}  // namespace

std::optional<Value> PropertyList::read(std::span<const uint8_t> bytes) {
    // The format test below compares eight bytes, and libplist takes the length as 32 bits; a
    // larger size would be cut by the cast.
    if (bytes.size() < 8 || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    auto length = static_cast<uint32_t>(bytes.size());
    plist_t root = nullptr;
    if (std::memcmp(p, "bplist00", 8) == 0) {
        if (!plist_limits::binaryWithin(bytes, kMaxDepth, kMaxNodes)) return std::nullopt;
        plist_from_bin(p, length, &root);
    } else {
        // XML text has no NUL character (libplist would cut keys short at one).
        // The XML form counts two more levels: <plist> and the element of a leaf.
        if (std::memchr(p, 0, bytes.size()) ||
            !plist_limits::xmlWithin(std::string_view(p, bytes.size()), kMaxDepth + 2))
            return std::nullopt;
        plist_from_xml(p, length, &root);
    }
    // Takes the tree over before the conversion, so it is freed however fromPlist returns. The
    // Value holds copies and outlives it.
    PlistPtr owner(root);
    return fromPlist(root, 1);
}

std::optional<Value> PropertyList::read(std::string_view bytes) {
    return read(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<Value> PropertyList::readFile(const std::string& path) {
    auto bytes = FileManager::readFile(path);
    if (!bytes) return std::nullopt;
    return read(std::span<const uint8_t>(*bytes));
}

bool PropertyList::isPropertyList(const Value& value) { return validate(value, 1); }

std::optional<kit::Data> PropertyList::write(const Value& value, PropertyListFormat format) {
    // toPlist has no way to report a bad value nested inside a container, so the whole tree is
    // checked before any node is made.
    if (!validate(value, 1)) return std::nullopt;
    PlistPtr root(toPlist(value, format));
    if (!root) return std::nullopt;
    char* out = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Xml)
        plist_to_xml(root.get(), &out, &length);
    else
        plist_to_bin(root.get(), &out, &length);
    if (!out) return std::nullopt;
    kit::Data bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    std::free(out);
    return bytes;
}

bool PropertyList::writeFile(const std::string& path, const Value& value, PropertyListFormat format, unsigned mode) {
    auto bytes = write(value, format);
    // When the conversion fails, the file at path is left untouched.
    return bytes && FileManager::writeFileAtomically(path, std::span<const uint8_t>(*bytes), mode);
}

}  // namespace kit
