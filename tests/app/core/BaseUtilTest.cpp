/*
 * Checks the BaseUtil helpers, mostly by tables: phone numbers, empty and null values, locations,
 * the Chinese wording of elapsed time, and the files of protocol data. Each table row becomes a
 * test of its own, named by its name field through rowName. The time tests depend on two pieces of
 * global state, the default time zone and the current moment, which the ShanghaiNow fixture fixes
 * for them. The file tests run in a temporary home and follow one folder through saving, reading,
 * removal and its return.
 */
#include "app/core/BaseUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/core/NSDateFormatterCategory.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "platform/kit/text/Format.h"
#include "platform/kit/text/TimeZone.h"
#include "tests/app/AppTestSupport.h"

namespace {

// GoogleTest builds the test's name from this text, so within a table the names must be unique and
// hold only letters, digits and underscores.
template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// ---- phone numbers ----

struct MobileCase {
    const char* name;
    const char* text;
    bool mobile;
};

class MobileNumberTest : public ::testing::TestWithParam<MobileCase> {};

TEST_P(MobileNumberTest, MatchesTheWholeText) {
    EXPECT_EQ(BaseUtil::isMobileNumber(GetParam().text), GetParam().mobile);
}

// The rows with prefixes 12, 154, 181 and 170 have eleven digits and fail by prefix alone; the ten
// and twelve digit rows start with the accepted 138 and fail by length alone. Separators and a
// country code are not stripped first, so such a number has to be cleaned before it is tested.
INSTANTIATE_TEST_SUITE_P(Table, MobileNumberTest,
                         ::testing::Values(MobileCase{"prefix138", "13812345678", true},
                                           MobileCase{"prefix134", "13412345678", true},
                                           MobileCase{"prefix153", "15312345678", true},
                                           MobileCase{"prefix189", "18912345678", true},
                                           MobileCase{"prefix12", "12812345678", false},
                                           MobileCase{"prefix154", "15412345678", false},
                                           MobileCase{"prefix181", "18112345678", false},
                                           MobileCase{"prefix170", "17012345678", false},
                                           MobileCase{"tenDigits", "1381234567", false},
                                           MobileCase{"twelveDigits", "138123456789", false},
                                           MobileCase{"withSpaces", "138 1234 5678", false},
                                           MobileCase{"withDashes", "138-1234-5678", false},
                                           MobileCase{"countryCode", "+8613812345678", false},
                                           MobileCase{"empty", "", false}),
                         rowName<MobileCase>);

struct SanitizeCase {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::string> kept;
};

class SanitizedPhoneTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizedPhoneTest, KeepsDigitsDashesAndPlusInOrder) {
    EXPECT_EQ(BaseUtil::sanitizedPhoneNumberFromString(GetParam().text), GetParam().kept);
}

// In the first row the brackets, spaces and letters drop out and the rest closes up: "(+86)
// 138-1234 abc5678" gives "+86138-12345678". Chinese numerals do not count as digits. An absent
// text stays absent and does not turn into an empty one.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizedPhoneTest,
    ::testing::Values(SanitizeCase{"bracketsSpacesLetters", "(+86) 138-1234 abc5678", "+86138-12345678"},
                      SanitizeCase{"chinese", "电话：010-8888一二", "010-8888"},
                      SanitizeCase{"empty", "", ""},
                      SanitizeCase{"absent", std::nullopt, std::nullopt}),
    rowName<SanitizeCase>);

// ---- empty and null tests ----

struct EmptyCase {
    const char* name;
    std::optional<kit::Value> value;  // nothing: absent
    // With 1 or 0 the row's value is also tried as an optional text; with -1 only the checks on
    // the value pointer run.
    int isEmpty;                      // -1: not a text, does not apply
    bool isEmptyOrNull;
    bool isNull;
};

class EmptyAndNullTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyAndNullTest, AnswersByTheTable) {
    const EmptyCase& c = GetParam();
    // Points into the row itself, which outlives the test body; a null pointer stands for the
    // absent value, as distinct from a pointer to a null Value.
    const kit::Value* value = c.value ? &*c.value : nullptr;
    EXPECT_EQ(BaseUtil::isEmptyOrNull(value), c.isEmptyOrNull);
    EXPECT_EQ(BaseUtil::isNull(value), c.isNull);
    if (c.isEmpty >= 0) {
        // The argument's type picks the overload: this optional text goes to the text version of
        // isEmptyOrNull, the pointer above to the one for values. Both must give the same answer.
        std::optional<std::string> text = value ? std::optional<std::string>(value->asText()) : std::nullopt;
        EXPECT_EQ(BaseUtil::isEmpty(text), c.isEmpty == 1);
        EXPECT_EQ(BaseUtil::isEmptyOrNull(text), c.isEmptyOrNull);
    }
}

// The three checks differ on purpose. Three spaces are not empty for isEmpty, which looks for no
// characters at all, but are empty for isEmptyOrNull, which also disregards white space, including
// the ideographic space. Neither text is null for isNull. The number 0 is a real value and passes
// as none of them.
INSTANTIATE_TEST_SUITE_P(Table, EmptyAndNullTest,
                         ::testing::Values(EmptyCase{"absent", std::nullopt, 1, true, true},
                                           EmptyCase{"nullObject", kit::Value(), -1, true, true},
                                           EmptyCase{"emptyText", kit::Value(""), 1, true, false},
                                           EmptyCase{"threeSpaces", kit::Value("   "), 0, true, false},
                                           EmptyCase{"lineEndAlone", kit::Value("\n"), 0, true, false},
                                           EmptyCase{"ideographicSpace", kit::Value("\u3000\t"), 0, true, false},
                                           EmptyCase{"text", kit::Value(" a "), 0, false, false},
                                           EmptyCase{"number", kit::Value(0), -1, false, false}),
                         rowName<EmptyCase>);

struct LoctionCase {
    const char* name;
    std::optional<std::string> text;
    bool empty;
};

class EmptyLoctionTest : public ::testing::TestWithParam<LoctionCase> {};

TEST_P(EmptyLoctionTest, EmptyOrIntegerValueZero) {
    EXPECT_EQ(BaseUtil::isEmptyLoction(GetParam().text), GetParam().empty);
}

// The text counts by its leading integer: " 12" gives 12 and is a location, while "0.7" is cut to
// 0 and "abc" has no number, so both are empty.
INSTANTIATE_TEST_SUITE_P(Table, EmptyLoctionTest,
                         ::testing::Values(LoctionCase{"twelve", "12", false}, LoctionCase{"spacedTwelve", " 12", false},
                                           LoctionCase{"zero", "0", true}, LoctionCase{"fraction", "0.7", true},
                                           LoctionCase{"letters", "abc", true}, LoctionCase{"empty", "", true},
                                           LoctionCase{"absent", std::nullopt, true}),
                         rowName<LoctionCase>);

struct LocationCase {
    const char* name;
    std::optional<LocationCoordinate2D> location;
    bool empty;
};

class EmptyLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(EmptyLocationTest, AbsentOrAnAxisAtZeroOrMinus180) {
    EXPECT_EQ(BaseUtil::emptyLocation(GetParam().location), GetParam().empty);
}

// One axis at exactly 0 or -180 is enough to make the location empty, whatever the other holds, so
// a point right on the equator counts as empty too. The match is exact: -179.9 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, EmptyLocationTest,
    ::testing::Values(LocationCase{"absent", std::nullopt, true},
                      LocationCase{"latitudeZero", LocationCoordinate2D{0, 120}, true},
                      LocationCase{"longitudeZero", LocationCoordinate2D{31.2, 0}, true},
                      LocationCase{"latitudeMinus180", LocationCoordinate2D{-180, 121.5}, true},
                      LocationCase{"longitudeMinus180", LocationCoordinate2D{31.2, -180}, true},
                      LocationCase{"shanghai", LocationCoordinate2D{31.2, 121.5}, false},
                      LocationCase{"nearMinus180", LocationCoordinate2D{31.2, -179.9}, false}),
    rowName<LocationCase>);

// ---- time since a moment ----

constexpr double kNow = 1'714'536'000;  // 2024-05-01 12:00:00 in Shanghai

struct IntervalCase {
    const char* name;
    double secondsAgo;  // NaN: a text that does not parse
    const char* text;
};

// Texts are read in Shanghai's time zone at a pinned now.
class ShanghaiNow : public ::testing::Test {
protected:
    // The default zone belongs to the whole process, so the old one is kept here and put back in
    // TearDown; otherwise later tests would run in Shanghai's time.
    void SetUp() override {
        zone = kit::TimeZone::defaultName();
        kit::TimeZone::setDefault("Asia/Shanghai");
    }
    void TearDown() override { kit::TimeZone::setDefault(zone); }
    std::string zone;
    apptest::PinnedNow now{kNow};
};

class IntervalSinceNowTest : public ShanghaiNow, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalSinceNowTest, InChinese) {
    const IntervalCase& c = GetParam();
    // The text is written with the same format and zone in which it is read back, so the
    // difference from the pinned now is exactly secondsAgo.
    std::string moment =
        NSDateFormatterCategory::defaultDateFormatter().stringFromDate(kit::Date{kNow - c.secondsAgo});
    EXPECT_EQ(BaseUtil::intervalSinceNow(moment), c.text) << moment;
    EXPECT_EQ(BaseUtil::timesFrom(moment), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, IntervalSinceNowTest,
                         ::testing::Values(IntervalCase{"thirtyMinutes", 30 * 60, "30分钟前"},
                                           IntervalCase{"justUnderAnHour", 59 * 60 + 40, "60分钟前"},
                                           IntervalCase{"exactlyAnHour", 3600, ""},
                                           IntervalCase{"threeHours", 3 * 3600, "3小时前"},
                                           IntervalCase{"exactlyADay", 86400, ""},
                                           IntervalCase{"thirtySixHours", 36 * 3600, "2天前"},
                                           IntervalCase{"fiveMinutesAhead", -5 * 60, "-5分钟前"}),
                         rowName<IntervalCase>);

TEST_F(ShanghaiNow, ShortOrUnparsableTexts) {
    // A text that fails to parse counts as the start of 1970: 1714536000 / 86400 is 19844.17, so
    // the answer is "19844天前".
    std::string since1970 = kit::format("%.0f天前", kNow / 86400);
    EXPECT_EQ(BaseUtil::intervalSinceNow("garbage"), since1970);
    EXPECT_EQ(BaseUtil::timesFrom(std::nullopt), "未知");
    EXPECT_EQ(BaseUtil::timesFrom(""), "未知");
    EXPECT_EQ(BaseUtil::timesFrom("2024-05-01"), "未知");
    EXPECT_EQ(BaseUtil::timesFrom("2024-05-01 12:"), "未知");      // 14 characters
    EXPECT_EQ(BaseUtil::timesFrom("2024-05-01 12:0"), since1970);  // 15: parsed, and fails
    // The length is counted in characters: by its 36 bytes this text would pass the limit of 15
    // and be parsed.
    EXPECT_EQ(BaseUtil::timesFrom("二〇二四年五月一日十二点"), "未知");  // 12 characters in 36 bytes
}

// ---- protocol-data files ----

class ProtocolDataTest : public apptest::TempHomeTest {
protected:
    std::string folder = home / "Documents/protocl/temp";
};

TEST_F(ProtocolDataTest, SaveReadRemoveAndRemoveAll) {
    kit::Data bytes = apptest::bytesOf("protocol");
    EXPECT_FALSE(BaseUtil::isExistProtocolData("p1"));
    EXPECT_FALSE(BaseUtil::readProtocolData("p1"));
    ASSERT_TRUE(BaseUtil::saveProtocolData(bytes, "p1"));
    EXPECT_TRUE(apptest::isFile(folder + "/p1.dat"));
    EXPECT_TRUE(BaseUtil::isExistProtocolData("p1"));
    EXPECT_EQ(BaseUtil::readProtocolData("p1"), bytes);

    EXPECT_TRUE(BaseUtil::removeCacheItem("p1"));
    // A second removal finds nothing to remove and reports false, so the result tells whether a
    // file was there.
    EXPECT_FALSE(BaseUtil::removeCacheItem("p1"));

    ASSERT_TRUE(BaseUtil::saveProtocolData(bytes, "p2"));
    EXPECT_TRUE(BaseUtil::removeCacheData());
    EXPECT_FALSE(BaseUtil::isExistProtocolData("p2"));
    EXPECT_FALSE(BaseUtil::readProtocolData("p2"));
    // Removing everything deletes the temp folder itself but leaves its parent, which is why the
    // next call has nothing to remove and returns false.
    EXPECT_FALSE(kit::FileManager::fileExists(folder));
    EXPECT_TRUE(kit::FileManager::fileExists(home / "Documents/protocl"));
    EXPECT_FALSE(BaseUtil::removeCacheData());

    ASSERT_TRUE(BaseUtil::saveProtocolData(bytes, "p3"));  // the folder comes back
    EXPECT_EQ(BaseUtil::readProtocolData("p3"), bytes);
}

TEST_F(ProtocolDataTest, NamesThatLeaveTheFolderAreRefused) {
    for (const char* name : {"", "../escape", "a/b", "/tmp/x"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(BaseUtil::saveProtocolData(apptest::bytesOf("x"), name));
        EXPECT_FALSE(BaseUtil::readProtocolData(name));
        EXPECT_FALSE(BaseUtil::isExistProtocolData(name));
        EXPECT_FALSE(BaseUtil::removeCacheItem(name));
        std::string log = testing::internal::GetCapturedStderr();
        // The empty name is refused as well, but no message is required for it.
        if (*name) {
            EXPECT_NE(log.find("refused the name"), std::string::npos);
        }
    }
    // This is where "../escape" would have landed, one level above the temp folder, once ".dat"
    // was added.
    EXPECT_FALSE(kit::FileManager::fileExists(home / "Documents/protocl/escape.dat"));
}

TEST_F(ProtocolDataTest, TestFileContentReadsAnyFileSafely) {
    std::string path = home / "lines";
    // The explicit length of 17 keeps the leading NUL, at which a plain C string would end. The
    // rest adds a line of 250 characters, an empty line and a last line with no line end.
    std::string content = std::string("\0starts with NUL\n", 17) + std::string(250, 'x') + "\n\nlast";
    ASSERT_TRUE(kit::FileManager::writeFileAtomically(path, std::string_view(content)));
    // Nothing is compared for these three calls: the test passes when each of them returns, also
    // for a missing file and a null path.
    BaseUtil::testFileContent(path.c_str());
    BaseUtil::testFileContent((home / "missing").c_str());
    BaseUtil::testFileContent(nullptr);
}

}  // namespace
