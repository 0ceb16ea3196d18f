/*
 * Turns a Value tree or an image into one checksummed byte string and back. Writer puts down the
 * header, then tagged items recursively, and finish seals them with the CRC; on the way back, body
 * checks length, marker, version and CRC before Reader parses the item bytes in between. A Reader
 * step returns nothing on bad input and that passes up through the recursion, so a caller gets a
 * whole tree or none. Writer and Reader have to agree tag by tag and field by field.
 */
#include "platform/kit/storage/Archiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kit {
namespace {

// Layout: "VYRA", version, one item, CRC-32 (IEEE) of all bytes before it.
// Item: a tag byte, then
//   null, false, true: nothing          integer: 8 bytes, two's complement
//   real, date: 8 bytes of IEEE double  text, data: 8-byte length, bytes
//   array: 8-byte count, items          dictionary: 8-byte count, (key length, key, item)...
//   image (root only): 8 bytes scale, 8-byte length, bytes
// All numbers are big-endian.
constexpr char kMagic[4] = {'V', 'Y', 'R', 'A'};
constexpr size_t kHeader = 5, kTrailer = 4;

// These numbers are stored in archives: reordering them or inserting one in the middle would make
// existing files read as other kinds. New tags go at the end.
enum Tag : uint8_t { kNull, kFalse, kTrue, kInteger, kReal, kText, kData, kDate, kArray, kDictionary, kImage };

// Works a byte at a time: the table holds the result of eight single-bit shifts for each possible
// low byte. Starting from all ones makes leading zero bytes count, and the closing inversion is
// part of the standard; the text "123456789" gives CBF43926.
uint32_t crc32(std::span<const uint8_t> bytes) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

class Writer {
public:
    Writer() : out_{uint8_t(kMagic[0]), uint8_t(kMagic[1]), uint8_t(kMagic[2]), uint8_t(kMagic[3]), Archiver::kVersion} {}

    // Shifts instead of copying memory, so the order does not depend on the machine: 258 is stored
    // as 00 00 00 00 00 00 01 02.
    void u64(uint64_t v) {
        for (int i = 7; i >= 0; --i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void real(double d) {
        uint64_t bits;
        // Copies the bit pattern, so the exact double comes back; 1.0 is stored as 3F F0 and six
        // zero bytes.
        std::memcpy(&bits, &d, sizeof bits);
        u64(bits);
    }
    void bytes(const void* p, size_t n) {
        u64(n);
        auto b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void tag(Tag t) { out_.push_back(t); }

    void value(const Value& v) {
        switch (v.kind()) {
            case Value::Kind::Null: tag(kNull); break;
            case Value::Kind::Bool: tag(v.asBool() ? kTrue : kFalse); break;
            case Value::Kind::Integer:
                tag(kInteger);
                u64(static_cast<uint64_t>(v.asInteger()));
                break;
            case Value::Kind::Real:
                tag(kReal);
                real(v.asReal());
                break;
            case Value::Kind::Text:
                tag(kText);
                bytes(v.asText().data(), v.asText().size());
                break;
            case Value::Kind::Data:
                tag(kData);
                bytes(v.asData().data(), v.asData().size());
                break;
            case Value::Kind::Date:
                tag(kDate);
                real(v.asDate().secondsSince1970);
                break;
            case Value::Kind::Array:
                tag(kArray);
                u64(v.asArray().size());
                for (const auto& e : v.asArray()) value(e);
                break;
            case Value::Kind::Dictionary:
                tag(kDictionary);
                u64(v.asDictionary().size());
                // A key is written without a tag because it can only be text; Reader::value reads
                // it with bytes() to match.
                for (const auto& [k, e] : v.asDictionary()) {
                    bytes(k.data(), k.size());
                    value(e);
                }
                break;
        }
    }

    kit::Data finish() {
        uint32_t c = crc32(out_);
        for (int i = 3; i >= 0; --i) out_.push_back(static_cast<uint8_t>(c >> (8 * i)));
        // A member is not moved on return by itself. This hands the buffer over without a copy and
        // leaves the writer spent, so finish comes once, last.
        return std::move(out_);
    }

private:
    kit::Data out_;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> body) : p_(body) {}

    bool atEnd() const { return pos_ == p_.size(); }

    std::optional<uint8_t> byte() {
        if (pos_ >= p_.size()) return std::nullopt;
        return p_[pos_++];
    }
    std::optional<uint64_t> u64() {
        if (p_.size() - pos_ < 8) return std::nullopt;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | p_[pos_++];
        return v;
    }
    std::optional<double> real() {
        auto bits = u64();
        if (!bits) return std::nullopt;
        double d;
        std::memcpy(&d, &*bits, sizeof d);
        return d;
    }
    std::optional<std::span<const uint8_t>> bytes() {
        auto n = u64();
        // Compares with what is left instead of testing pos_ + n, which a huge stored length could
        // wrap round to a small number. pos_ never passes the end, so the subtraction itself
        // cannot wrap.
        if (!n || *n > p_.size() - pos_) return std::nullopt;
        auto out = p_.subspan(pos_, *n);
        pos_ += *n;
        return out;
    }
    // Upper bound for a count of items: each takes at least one byte.
    uint64_t remaining() const { return p_.size() - pos_; }

    // Reads one item and, for containers, their children one level deeper. The depth limit keeps a
    // file of very deeply nested arrays from exhausting the stack.
    std::optional<Value> value(int depth) {
        if (depth > Archiver::kMaxDepth) return std::nullopt;
        auto t = byte();
        if (!t) return std::nullopt;
        switch (*t) {
            case kNull: return Value(Null{});
            case kFalse: return Value(false);
            case kTrue: return Value(true);
            case kInteger: {
                auto v = u64();
                if (!v) return std::nullopt;
                return Value(static_cast<int64_t>(*v));
            }
            case kReal: {
                auto d = real();
                if (!d) return std::nullopt;
                return Value(*d);
            }
            case kDate: {
                auto d = real();
                if (!d) return std::nullopt;
                return Value(Date{*d});
            }
            case kText: {
                auto b = bytes();
                if (!b) return std::nullopt;
                return Value(std::string(b->begin(), b->end()));
            }
            case kData: {
                auto b = bytes();
                if (!b) return std::nullopt;
                return Value(kit::Data(b->begin(), b->end()));
            }
            case kArray: {
                auto n = u64();
                if (!n || *n > remaining()) return std::nullopt;
                // No reserve from the claimed count: nested arrays that each claim
                // every byte left would ask for far more memory than the file holds.
                kit::Array a;
                for (uint64_t i = 0; i < *n; ++i) {
                    auto e = value(depth + 1);
                    if (!e) return std::nullopt;
                    a.push_back(std::move(*e));
                }
                return Value(std::move(a));
            }
            case kDictionary: {
                auto n = u64();
                // A loose bound, as an entry needs at least nine bytes (eight of key length, one
                // tag), but it refuses absurd counts before the loop.
                if (!n || *n > remaining()) return std::nullopt;
                kit::Dictionary d;
                for (uint64_t i = 0; i < *n; ++i) {
                    auto k = bytes();
                    if (!k) return std::nullopt;
                    auto e = value(depth + 1);
                    if (!e) return std::nullopt;
                    // The writer never repeats a key: a repeated one means damage.
                    if (!d.emplace(std::string(k->begin(), k->end()), std::move(*e)).second) return std::nullopt;
                }
                return Value(std::move(d));
            }
            // kImage lands here too: an image is allowed only at the root, where unarchiveImage
            // reads it.
            default: return std::nullopt;
        }
    }

private:
    std::span<const uint8_t> p_;
    size_t pos_ = 0;
};

// The item bytes of a well-formed archive of our version, or nothing.
std::optional<std::span<const uint8_t>> body(std::span<const uint8_t> bytes) {
    // The shortest archive is 5 + 1 + 4 = 10 bytes, a lone null. Passing this test also means the
    // returned span holds at least one byte, so callers may look at its tag at once.
    if (bytes.size() < kHeader + 1 + kTrailer) return std::nullopt;
    if (std::memcmp(bytes.data(), kMagic, 4) != 0 || bytes[4] != Archiver::kVersion) return std::nullopt;
    size_t end = bytes.size() - kTrailer;
    uint32_t stored = 0;
    for (size_t i = 0; i < kTrailer; ++i) stored = (stored << 8) | bytes[end + i];
    if (crc32(bytes.first(end)) != stored) return std::nullopt;
    return bytes.subspan(kHeader, end - kHeader);
}

}  // namespace

namespace {
// A leaf or an empty container is 1, an array of leaves 2. Reader::value counts the same way from
// 1 at the root, so a tree of depth 256 is written and can be read, while 257 is refused.
int depthOf(const Value& v) {
    int d = 0;
    for (const auto& e : v.asArray()) d = std::max(d, depthOf(e));
    for (const auto& [k, e] : v.asDictionary()) d = std::max(d, depthOf(e));
    return d + 1;
}
}  // namespace

std::optional<kit::Data> Archiver::archivedData(const Value& root) {
    if (depthOf(root) > kMaxDepth) return std::nullopt;
    Writer w;
    w.value(root);
    return w.finish();
}

kit::Data Archiver::archivedData(const ArchivedImage& image) {
    Writer w;
    w.tag(kImage);
    w.real(image.scale);
    w.bytes(image.encoded.data(), image.encoded.size());
    return w.finish();
}

std::optional<Value> Archiver::unarchiveValue(std::span<const uint8_t> bytes) {
    auto b = body(bytes);
    if (!b || (*b)[0] == kImage) return std::nullopt;
    Reader r(*b);
    auto v = r.value(1);
    // Bytes left over after the root item make the archive malformed even when its CRC matches.
    if (!v || !r.atEnd()) return std::nullopt;
    return v;
}

std::optional<ArchivedImage> Archiver::unarchiveImage(std::span<const uint8_t> bytes) {
    auto b = body(bytes);
    if (!b || (*b)[0] != kImage) return std::nullopt;
    Reader r(b->subspan(1));
    auto scale = r.real();
    auto encoded = r.bytes();
    // The finite test is needed for NaN, which would slip past the comparison with zero; it
    // refuses infinity as well.
    if (!scale || !encoded || !r.atEnd() || !std::isfinite(*scale) || *scale <= 0) return std::nullopt;
    return ArchivedImage{kit::Data(encoded->begin(), encoded->end()), *scale};
}

}  // namespace kit
