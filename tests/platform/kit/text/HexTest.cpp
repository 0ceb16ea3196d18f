/*
 * Checks that hexEncode writes two lower-case digits for each byte, high digit first, so 0x0f
 * keeps its leading zero and no bytes give empty text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/kit/text/Hex.h"

namespace {

TEST(HexTest, TwoLowerCaseDigitsAByteInOrder) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* hex;
    } cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0f, 0xf0}, "0ff0"},
        {{0xde, 0xad, 0xbe, 0xef, 0x01}, "deadbeef01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(kit::hexEncode(c.bytes), c.hex);
    }
}

}  // namespace
