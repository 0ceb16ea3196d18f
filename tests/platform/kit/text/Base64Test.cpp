/*
 * Compares base64 encoding and decoding with fixed pairs, with all 256 byte values and with a
 * table of texts to accept or refuse. Decoding reports a refusal as an absent value, which must
 * stay distinct from the empty result that an empty or blank text gives.
 */
#include <gtest/gtest.h>

#include "platform/kit/text/Base64.h"

namespace {

// Turns the decoded bytes into text so the tables can hold plain strings, and passes a refusal on
// as nullopt.
std::optional<std::string> decodeText(std::string_view text) {
    auto d = kit::base64Decode(text);
    if (!d) return std::nullopt;
    return std::string(d->begin(), d->end());
}

TEST(Base64Test, Rfc4648Vectors) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(kit::base64Encode(std::string_view(c.plain)), c.encoded);
        EXPECT_EQ(decodeText(c.encoded), c.plain);
    }
}

TEST(Base64Test, AllByteValuesRoundTrip) {
    kit::Data all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    EXPECT_EQ(kit::base64Decode(kit::base64Encode(all)), all);
}

// Padding may be left out, but padding that is present must be exact and last. "Zh==" is refused
// because its 12 bits are the 8 of 'f' followed by 0001, while "Zg==" leaves 0000.
TEST(Base64Test, DecodeToleratesWhitespaceAndRefusesGarbage) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> plain;
    } cases[] = {
        {"line breaks every four", "Zm9v\r\nYmFy\n", "foobar"},
        {"spaces and tabs", " Zm 9v\tYg = = ", "foob"},
        {"no padding", "Zm9vYg", "foob"},
        {"only whitespace", " \n\t", ""},
        {"character outside the alphabet", "Zm9v*mFy", std::nullopt},
        {"url-safe alphabet", "Zm9-", std::nullopt},
        {"one dangling character", "Zm9vY", std::nullopt},
        {"padding in the middle", "Zg==Zm8=", std::nullopt},
        {"too much padding", "Zg===", std::nullopt},
        {"padding too early", "Z===", std::nullopt},
        {"data after padding", "Zm8=v", std::nullopt},
        {"non-zero bits past the end", "Zh==", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeText(c.text), c.plain);
    }
    // The length 5 is given because a view made from the pointer alone would end at the NUL and
    // decode as "foo".
    EXPECT_EQ(decodeText(std::string_view("Zm9v\0", 5)), std::nullopt);
}

}  // namespace
