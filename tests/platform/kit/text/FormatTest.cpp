/*
 * Checks the printf-like formatter, which adds %@ for objects and takes its arguments with their
 * types. The first test covers the specifiers with fitting arguments, the second what happens when
 * argument and specifier disagree or their numbers differ. In both tables the texts are formatted
 * while the rows are built, and the loop only compares them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/kit/text/Format.h"

namespace {

// Because an argument brings its own type, %d prints a 64-bit number whole, with no length
// modifier. Exact halves round to the even neighbour: 0.5, 1.5 and 2.5 give 0, 2 and 2. The sign
// counts towards the width, so -42 in %05d is "-0042".
TEST(FormatTest, Specifiers) {
    const std::string user = "张三";
    // An absent text prints as "(null)", while a kit::Value holding Null prints as "<null>";
    // callers can see the two apart.
    const std::optional<std::string> none;
    // Longer than any inline string buffer, so a view of a copy would read freed memory.
    const std::optional<std::string> present = std::string(64, 'x') + "中文";
    const kit::Value nick("小明"), nullValue(kit::Null{}), count(int64_t(42)), flag(true);
    struct Case {
        const char* name;
        std::string got;
        std::string want;
    } cases[] = {
        {"object and int", kit::format("%@:%d", user, 7), "张三:7"},
        {"C string", kit::format("[%s]", "abc"), "[abc]"},
        {"long", kit::format("%ld", 1234567890123LL), "1234567890123"},
        {"long long and size", kit::format("%lld/%zu", -5LL, size_t(3)), "-5/3"},
        {"int of i", kit::format("确定(%i)", 3), "确定(3)"},
        {"percent", kit::format("100%%"), "100%"},
        {"round half to even", kit::format("%.0f %.0f %.0f", 0.5, 1.5, 2.5), "0 2 2"},
        {"round", kit::format("%.0f分钟前", 59.67), "60分钟前"},
        {"negative minutes", kit::format("%.0f分钟前", -5.0), "-5分钟前"},
        {"precision without digits", kit::format("%.f天前", 1.5), "2天前"},
        {"plain f", kit::format("%f", 0.25), "0.250000"},
        {"hex", kit::format("0x%x %02x %X", 255, 7, 171), "0xff 07 AB"},
        {"width", kit::format("[%5d][%-3d][%05d]", 42, 7, -42), "[   42][7  ][-0042]"},
        {"text width", kit::format("[%4@][%-4s][%.2s]", "ab", "cd", "xyz"), "[  ab][cd  ][xy]"},
        {"char", kit::format("%c%c", 'o', 'k'), "ok"},
        {"value text", kit::format("%@", nick), "小明"},
        {"value number", kit::format("%@ %d", count, count), "42 42"},
        {"value bool", kit::format("%@", flag), "1"},
        {"null value", kit::format("%@", nullValue), "<null>"},
        {"absent text", kit::format("%@", none), "(null)"},
        {"present optional text", kit::format("<%@>", present), "<" + std::string(64, 'x') + "中文>"},
        {"null pointer", kit::format("%@ %s", nullptr, static_cast<const char*>(nullptr)), "(null) (null)"},
        {"number as object", kit::format("%@ %@", 3, 0.1), "3 0.1"},
        {"64-bit with %d", kit::format("%d", INT64_MAX), "9223372036854775807"},
        {"unsigned max", kit::format("%u", UINT64_MAX), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

// A mismatch gives a defined result instead of the undefined behaviour of printf. Text given to %d
// is not parsed, so "12" prints 0. Reals lose their fraction (-2.9 gives -2), stop at the 64-bit
// limit when too large, and give 0 for NaN. A specifier without an argument prints nothing:
// "%@-%d-%s" with only "a" leaves "a--". An unknown one is copied and uses up no argument, so in
// "%y %d" the 5 still reaches %d. A width too large to honour is copied as text too.
TEST(FormatTest, WrongOrMissingArgumentsStaySafe) {
    struct Case {
        const char* name;
        std::string got;
        std::string want;
    } cases[] = {
        {"text to %d", kit::format("%d", "12"), "0"},
        {"real to %d truncates", kit::format("%d", -2.9), "-2"},
        {"huge real to %d saturates", kit::format("%d", 1e300), "9223372036854775807"},
        {"NaN to %d", kit::format("%d", std::nan("")), "0"},
        {"int to %f", kit::format("%.1f", 3), "3.0"},
        {"bool to %d", kit::format("%d", true), "1"},
        {"number to %s", kit::format("%s", 12), "12"},
        {"missing argument", kit::format("%@-%d-%s", "a"), "a--"},
        {"extra arguments", kit::format("%d", 1, 2, 3), "1"},
        {"unknown specifier", kit::format("%y %d", 5), "%y 5"},
        {"percent at the end", kit::format("50%"), "50%"},
        {"absurd width", kit::format("%99999999d", 1), "%99999999d"},
        {"no specifier", kit::format("plain"), "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
}

}  // namespace
