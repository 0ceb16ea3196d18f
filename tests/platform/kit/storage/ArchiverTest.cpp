/*
 * Checks that Archiver restores values and images exactly and returns nothing for any other input.
 * The round-trip tests write and read back, and also confirm that a value can't be read as an
 * image or the reverse. The rejection test damages a good archive, or builds a bad body and gives
 * it a matching checksum, so that the reader has to refuse the body itself. The builders and the
 * reader must agree on the layout: five header bytes, the body, then four checksum bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "StorageTestSupport.h"
#include "platform/kit/storage/Archiver.h"
#include "platform/kit/storage/PropertyList.h"

namespace {

using kit::Archiver;
using kit::Value;

// A notice record as the notice list keeps them.
Value notice(const char* id, bool unread) {
    return kit::Dictionary{{"noticeId", id},          {"noticeKindId", "2"},          {"noticeKindName", "报警"},
                           {"noticeGroupId", "g1"},   {"noticeTitle", "移动侦测"},    {"noticeDateTime", "2024-03-05 08:09:10"},
                           {"unRead", unread}};
}

TEST(ArchiverTest, ValuesRoundTrip) {
    struct Case {
        const char* name;
        // The cases cover the edges of each kind: the smallest 64-bit integer, text that holds a
        // zero byte and invalid UTF-8, dates with fractions, and nulls inside containers.
        Value value;
    } cases[] = {
        {"null", kit::Null{}},
        {"bool", true},
        {"integer", INT64_MIN},
        {"real", -0.25},
        {"text", "张三"},
        {"text with NUL and invalid UTF-8", std::string("a\0\xFF", 3)},
        {"data", kit::Data{0, 255}},
        {"date", kit::Date::distantFuture()},
        {"fractional date", kit::Date{1709597350.125}},
        {"nick dictionary", kit::Dictionary{{"user1", "小明"}, {"user2", "nick two"}}},
        {"notice list", kit::Array{notice("1", true), notice("2", false)}},
        {"null inside", kit::Dictionary{{"userId", kit::Null{}}, {"list", kit::Array{kit::Null{}, 1}}}},
        {"empty containers", kit::Array{kit::Array{}, kit::Dictionary{}}},
        {"deepest allowed", storage_test::nested(Archiver::kMaxDepth, Value(kit::Null{}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = Archiver::archivedData(c.value);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(Archiver::unarchiveValue(*bytes), c.value);
        EXPECT_EQ(Archiver::unarchiveImage(*bytes), std::nullopt);  // a value is no image
    }
    // One level beyond the deepest accepted case is refused when writing, so no archive is made
    // that the reader would then reject.
    EXPECT_EQ(Archiver::archivedData(storage_test::nested(Archiver::kMaxDepth + 1, Value(kit::Null{}))), std::nullopt);
}

TEST(ArchiverTest, ImagesRoundTrip) {
    // The bytes are only the start of a PNG followed by filler, so the round trip shows that they
    // are kept as they are. The scale has to survive with them.
    const kit::ArchivedImage image{{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3}, 2.0};
    auto bytes = Archiver::archivedData(image);
    EXPECT_EQ(Archiver::unarchiveImage(bytes), image);
    EXPECT_EQ(Archiver::unarchiveValue(bytes), std::nullopt);  // an image is no dictionary
}

// An archive of the given body, with our header and a correct checksum: what
// a hostile file would look like.
kit::Data withChecksum(const kit::Data& body) {
    kit::Data d(5 + body.size());
    const uint8_t head[5] = {'V', 'Y', 'R', 'A', Archiver::kVersion};
    std::copy(head, head + 5, d.begin());
    std::copy(body.begin(), body.end(), d.begin() + 5);
    // This is the common CRC-32, computed bit by bit over header and body together. It starts with
    // all bits set and is inverted at the end.
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : d) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    // Stored with the highest byte first, the same byte order as the counts in the body.
    for (int i = 3; i >= 0; --i) d.push_back(static_cast<uint8_t>(c >> (8 * i)));
    return d;
}

// Arrays nested `levels` deep, each claiming as many items as bytes are left,
// over `padding` bytes that hold no item.
kit::Data greedyArrays(int levels, size_t padding) {
    kit::Data body;
    for (int i = 0; i < levels; ++i) {
        // Each array header takes 9 bytes, one tag and an eight-byte count, so this is exactly
        // what follows it. With 3 levels and no padding the claims are 18, 9 and 0. No count
        // exceeds the bytes left, so comparing the two can't reject the body, and reserving room
        // for every claim would add up across the levels.
        uint64_t claim = (levels - i - 1) * 9 + padding;
        body.push_back(8);  // array
        for (int b = 7; b >= 0; --b) body.push_back(static_cast<uint8_t>(claim >> (8 * b)));
    }
    body.insert(body.end(), padding, 0xEE);  // no such tag
    return withChecksum(body);
}

TEST(ArchiverTest, AnythingElseReadsAsNothing) {
    // Every damaged variant is copied from this valid archive, so a refusal comes from the change
    // made to it.
    const kit::Data good = *Archiver::archivedData(Value(kit::Array{notice("1", true)}));
    auto flipped = [&](size_t at) {
        kit::Data d = good;
        d[at] ^= 0x01;
        return d;
    };
    auto text = [](std::string_view s) { return kit::Data(s.begin(), s.end()); };
    kit::Data otherVersion = good;
    otherVersion[4] = Archiver::kVersion + 1;
    // The checksummed cases get past the checksum and fail on content. The overlong text, for
    // example, claims 256 bytes (0x0100) but has one. The "too deep" case has no padding, so its
    // innermost array is empty and only the depth is wrong.
    struct Case {
        const char* name;
        kit::Data bytes;
    } cases[] = {
        {"empty", {}},
        {"plain text", text("hello")},
        {"magic only", text("VYRA")},
        {"property list", *kit::PropertyList::write(Value(kit::Dictionary{{"a", 1}}), kit::PropertyListFormat::Binary)},
        {"PNG", text("\x89PNG\r\n\x1a\n\0\0\0\rIHDR")},
        {"other version", otherVersion},
        {"bit flipped in the body", flipped(good.size() / 2)},
        {"bit flipped in the checksum", flipped(good.size() - 1)},
        {"checksummed, unknown tag", withChecksum({0xEE})},
        {"checksummed, text longer than the file", withChecksum({5, 0, 0, 0, 0, 0, 0, 1, 0, 'a'})},
        {"checksummed, count larger than the file", withChecksum({8, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"checksummed, greedy nested arrays", greedyArrays(Archiver::kMaxDepth - 1, 1 << 20)},
        {"checksummed, nested too deep", greedyArrays(Archiver::kMaxDepth + 1, 0)},
        {"extra byte", [&] {
             kit::Data d = good;
             d.push_back(0);
             return d;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Archiver::unarchiveValue(c.bytes), std::nullopt);
        EXPECT_EQ(Archiver::unarchiveImage(c.bytes), std::nullopt);
    }
    // Cuts the archive at every length from empty to one byte short, so no partly written file may
    // read as a value.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(Archiver::unarchiveValue(std::span<const uint8_t>(good.data(), n)), std::nullopt) << "cut at " << n;
}

}  // namespace
