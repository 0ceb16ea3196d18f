/*
 * Checks how kit::Value tells a stored null from a missing key, and what its typed reads return
 * when the value is of another kind.
 */
#include <gtest/gtest.h>

#include "platform/kit/runtime/Value.h"

namespace {

TEST(ValueTest, NullIsNotAbsent) {
    kit::Value dict;
    dict.set("userId", kit::Null{});
    ASSERT_NE(dict.get("userId"), nullptr);
    EXPECT_TRUE(dict.get("userId")->isNull());
    EXPECT_EQ(dict.get("mdn"), nullptr);
    // Looking up a key in something that isn't a dictionary also gives a null pointer.
    EXPECT_EQ(kit::Value("x").get("a"), nullptr);
}

TEST(ValueTest, TypedReadsFallBackOnAnotherKind) {
    // Reads never fail: 2.9 is cut to 2, and the text "12" isn't parsed, so it reads as integer 0.
    struct Case {
        const char* name;
        kit::Value v;
        bool b;
        int64_t i;
        std::string text;
    } cases[] = {
        {"bool", true, true, 1, ""},
        {"integer", 7, true, 7, ""},
        {"real", 2.9, true, 2, ""},
        {"text", "12", false, 0, "12"},
        {"null", kit::Null{}, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.asBool(), c.b);
        EXPECT_EQ(c.v.asInteger(), c.i);
        EXPECT_EQ(c.v.asText(), c.text);
    }
    EXPECT_EQ(kit::Date::distantFuture().secondsSince1970, 64092211200.0);
}

}  // namespace
