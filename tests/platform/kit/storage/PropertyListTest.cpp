/*
 * Checks that property lists survive writing and reading in XML and binary form, and that bad
 * input reads as nothing instead of as a partial value. The parameterised tests run once for each
 * format, and read() is never told which one it gets, so it has to tell from the bytes. Malformed
 * binary lists are assembled by hand from raw objects, since write() would not produce them. The
 * last test takes the same values through files.
 */
#include <gtest/gtest.h>

#include <string>

#include "StorageTestSupport.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/storage/PropertyList.h"

namespace kit {
// Names the format in test output instead of its bytes.
void PrintTo(PropertyListFormat format, std::ostream* os) { *os << (format == PropertyListFormat::Xml ? "XML" : "binary"); }
}  // namespace kit

namespace {

using kit::PropertyList;
using kit::PropertyListFormat;
using kit::Value;

std::string text(const kit::Data& d) { return std::string(d.begin(), d.end()); }

// A reference to object i in the hand-built binary lists below.
std::string ref(int i) { return {static_cast<char>(i >> 8), static_cast<char>(i & 0xFF)}; }

// A binary list built by hand from raw objects, with two-byte offsets and
// two-byte references.
std::string binaryList(const std::vector<std::string>& objects, int top = 0) {
    // The header takes 8 bytes, so the first object is at offset 8. With the single object
    // "\x10\x01", the offset table starts at 10 and the list is 8 + 2 + 2 + 32 = 44 bytes long.
    std::string s = "bplist00";
    std::vector<int> offsets;
    for (const auto& o : objects) {
        offsets.push_back(static_cast<int>(s.size()));
        s += o;
    }
    int table = static_cast<int>(s.size());
    for (int o : offsets) s += ref(o);
    std::string trailer(32, '\0');
    // Bytes 6 and 7 give the width of a table offset and of a reference, both 2 to match ref().
    // The count, top object and table position are 8-byte big-endian fields of which only the last
    // two bytes are filled, so a list built here must stay under 65536 bytes.
    trailer[6] = 2;
    trailer[7] = 2;
    trailer.replace(14, 2, ref(static_cast<int>(objects.size())));
    trailer.replace(22, 2, ref(top));
    trailer.replace(30, 2, ref(table));
    return s + trailer;
}

class PropertyListRoundTrip : public testing::TestWithParam<PropertyListFormat> {};

TEST_P(PropertyListRoundTrip, EveryValueKind) {
    const PropertyListFormat format = GetParam();
    const bool xml = format == PropertyListFormat::Xml;
    // The values sit at the edges: both ends of the 64-bit range, empty containers, a date before
    // 1970, and nesting at exactly the depth limit. The control character \x01 has no plain XML
    // form, yet must come back unchanged in both formats.
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative integer", int64_t(-5)},
        {"largest integer", INT64_MAX},
        {"smallest integer", INT64_MIN},
        {"real", 0.1},
        {"huge real", 1e300},
        {"text", "张三 <&> \"quoted\""},
        {"empty text", ""},
        {"control characters", "tab\tline\nend\x01"},
        {"data", kit::Data{0, 1, 2, 255}},
        {"empty data", kit::Data{}},
        {"date", kit::Date{1709597350}},
        {"date before 1970", kit::Date{-86400}},
        {"distant future", kit::Date::distantFuture()},
        {"empty array", kit::Array{}},
        {"empty dictionary", kit::Dictionary{}},
        {"mixed array", kit::Array{1, "two", 3.5, true, kit::Data{7}}},
        {"cache index",
         kit::Dictionary{{"nick", kit::Dictionary{{"expireDate", kit::Date::distantFuture()}, {"relativePath", "nick"}}},
                         {"k", kit::Dictionary{{"expireDate", kit::Date{1709597350}},
                                               {"userData", kit::Array{kit::Dictionary{{"a", 1}}}}}}}},
        {"256 levels", storage_test::nested(PropertyList::kMaxDepth, Value(int64_t(1)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = PropertyList::write(c.value, format);
        ASSERT_TRUE(bytes.has_value());
        // The prefix check shows that the requested format was really written; reading back alone
        // would also pass if both runs produced the same one.
        EXPECT_EQ(text(*bytes).starts_with(xml ? "<?xml" : "bplist00"), true);
        EXPECT_EQ(PropertyList::read(std::span<const uint8_t>(*bytes)), c.value);
    }
}

TEST_P(PropertyListRoundTrip, FractionalDates) {
    const PropertyListFormat format = GetParam();
    auto bytes = PropertyList::write(Value(kit::Date{1709597350.75}), format);
    ASSERT_TRUE(bytes.has_value());
    // XML dates hold whole seconds; binary ones the full double.
    double want = format == PropertyListFormat::Xml ? 1709597350 : 1709597350.75;
    EXPECT_EQ(PropertyList::read(std::span<const uint8_t>(*bytes)), Value(kit::Date{want}));
}

TEST_P(PropertyListRoundTrip, RefusesValuesWithoutAPropertyListForm) {
    // One bad value anywhere refuses the whole tree, so a null inside an array or dictionary
    // counts as much as one at the top. The string with a NUL is given its length, 3, because a
    // plain literal would end at the NUL and become a valid "a".
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"null", kit::Null{}},
        {"null in an array", kit::Array{1, kit::Null{}}},
        {"null in a dictionary", kit::Dictionary{{"userId", kit::Null{}}}},
        {"invalid UTF-8 text", "\xFF\xFE"},
        {"NUL inside text", std::string("a\0b", 3)},
        {"invalid UTF-8 key", kit::Dictionary{{"\xC0\xAF", 1}}},
        {"too deep", storage_test::nested(PropertyList::kMaxDepth + 1, Value(int64_t(1)))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // isPropertyList() and write() must agree, so that a caller can ask first and rely on the
        // answer.
        EXPECT_FALSE(PropertyList::isPropertyList(c.value));
        EXPECT_EQ(PropertyList::write(c.value, GetParam()), std::nullopt);
    }
}

TEST_P(PropertyListRoundTrip, EveryTruncationReadsAsNothing) {
    Value v(kit::Dictionary{{"a", kit::Array{1, "张三", kit::Date{1709597350}, kit::Data{1, 2, 3}}}, {"b", true}});
    auto bytes = PropertyList::write(v, GetParam());
    ASSERT_TRUE(bytes.has_value());
    const bool xml = GetParam() == PropertyListFormat::Xml;
    // Every proper prefix is tried, from no bytes at all up to one byte short of the full list.
    for (size_t n = 0; n < bytes->size(); ++n) {
        auto got = PropertyList::read(std::span<const uint8_t>(bytes->data(), n));
        // An XML list cut inside its closing tags may still hold the whole
        // value; any other cut reads as nothing, never as a part.
        if (xml && got) {
            EXPECT_EQ(*got, v) << "cut at " << n;
        } else {
            EXPECT_EQ(got, std::nullopt) << "cut at " << n;
        }
    }
}

// The last argument names the runs, so a failure shows as ".../Xml" or ".../Binary" instead of by
// index.
INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip,
                         testing::Values(PropertyListFormat::Xml, PropertyListFormat::Binary),
                         [](const auto& info) { return info.param == PropertyListFormat::Xml ? "Xml" : "Binary"; });

TEST(PropertyListTest, GarbageReadsAsNothing) {
    std::string deepXml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // The arrays are never closed. A reader that recursed once for each level without a limit
    // could run out of stack before it reached the end of the text.
    for (int i = 0; i < 100000; ++i) deepXml += "<array>";
    // The leaf counts as a level: chain(3) is two arrays and then the integer 1. That matches
    // nested(), which also wraps the leaf depth - 1 times, so the two can be compared at the end
    // of this test.
    auto chain = [](int depth) {  // object i is an array holding object i + 1
        std::vector<std::string> objects;
        for (int i = 1; i < depth; ++i) objects.push_back("\xA1" + ref(i));
        objects.push_back("\x10\x01");
        return binaryList(objects);
    };
    std::vector<std::string> doubling;  // each array holds the next one twice: 2^60 nodes unfolded
    // The list takes 464 bytes and is only 61 levels deep, so the depth limit does not stop it.
    // The reader has to refuse it without visiting every path to the shared leaf.
    for (int i = 1; i <= 60; ++i) doubling.push_back("\xA2" + ref(i) + ref(i));
    doubling.push_back("\x10\x01");
    // Strings with a NUL inside carry an explicit length, or they would be cut at the NUL. "\x53"
    // and "a" are separate literals because a hex escape takes every hex digit that follows, and
    // "a" is one. A reference or top index is out of range when it reaches the object count: one
    // object allows only index 0.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"plain text", "hello, this is not a property list"},
        {"JSON", "{\"a\": 1}"},
        {"PNG header", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"},
        {"binary magic only", "bplist00"},
        {"binary magic and zeros", "bplist00" + std::string(64, '\0')},
        {"XML without end", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"},
        {"XML nested 100000 deep", deepXml},
        {"binary nested 257 deep", chain(PropertyList::kMaxDepth + 1)},
        {"binary reference out of range", binaryList({"\xA1" + ref(5)})},
        {"binary array holding itself", binaryList({"\xA1" + ref(0)})},
        {"binary unfolding to 2^60 nodes", binaryList(doubling)},
        {"binary top object out of range", binaryList({"\x10\x01"}, 3)},
        {"keyed-archive UID", binaryList({"\x80\x01"})},
        {"binary text holding a NUL", binaryList({std::string("\x53" "a\0b", 4)})},
        {"binary UTF-16 text holding a NUL", binaryList({std::string("\x61\0\0", 3)})},
        {"binary key holding a NUL", binaryList({"\xD1" + ref(1) + ref(2), std::string("\x52" "\0k", 3), "\x09"})},
        {"XML holding a NUL byte", std::string("<plist><string>a\0b</string></plist>", 35)},
        {"XML lone surrogate", "<plist><string>a&#xD800;b</string></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PropertyList::read(c.bytes), std::nullopt);
    }
    // The chain is refused for its depth alone.
    EXPECT_EQ(PropertyList::read(chain(PropertyList::kMaxDepth)), storage_test::nested(PropertyList::kMaxDepth, Value(int64_t(1))));
}

TEST(PropertyListTest, FilesAreWrittenAtomicallyAndReadBack) {
    storage_test::TempHome home;
    const std::string path = home.file("list.plist");
    Value v(kit::Dictionary{{"autoLogin", true}, {"recentOrCurrentUser", "张三"}});
    ASSERT_TRUE(PropertyList::writeFile(path, v, PropertyListFormat::Xml));
    EXPECT_EQ(PropertyList::readFile(path), v);
    // A null has no property-list form, so the write fails even though the path is good.
    EXPECT_FALSE(PropertyList::writeFile(path, Value(kit::Null{}), PropertyListFormat::Binary));
    EXPECT_EQ(PropertyList::readFile(path), v);  // the refused write left the file alone
    // A missing file reads the same way as a damaged one: no value and no exception.
    EXPECT_EQ(PropertyList::readFile(home.file("missing.plist")), std::nullopt);
}

}  // namespace
