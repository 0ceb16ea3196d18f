// Pinyin keys and index letters of names, and the generated table against the
// Unihan data it comes from.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "VyrSDK/MessagingService/UI/contacts/ChineseToPinyin.h"
#include "tools/pinyintable/PinyinTableGen.h"

namespace {

// The key is optional because empty input gives no key at all, while text whose characters have no
// reading, such as full-width letters, gives an empty string.
struct KeyCase {
    const char* name;
    std::string input;
    std::optional<std::string> key;
};

TEST(ChineseToPinyin, KeysOfNames) {
    // The emoji row shows the walk byte by byte: 0x94 is dropped, 0x39 reads as "9", 0xFC is
    // dropped and 0x36 reads as "6", which leaves "96".
    const KeyCase cases[] = {
        {"empty", "", std::nullopt},
        {"small letters", "abc", "ABC"},
        {"space", "a b", "A B"},
        {"underscore", "a_b", "A_B"},
        {"tilde lowered with the letters", "a~b", "A^B"},
        {"digits and punctuation pass", "Tom 2.0!", "TOM 2.0!"},
        {"whole syllables", "张三", "ZHANGSAN"},
        {"Latin with a space", "Li Ming", "LI MING"},
        {"mixed Latin and Chinese", "Li明3", "LIMING3"},
        {"first character of the first level", "啊", "A"},
        {"last character of the first level", "座", "ZUO"},
        {"first level", "逼", "BI"},
        {"second level without a reading", "丌三", "SAN"},
        {"Chinese comma gives nothing", "张，三", "ZHANGSAN"},
        {"full-width letters and digits give nothing", "ＡＢ１２", ""},
        {"polyphone placed by its block", "长", "CHANG"},
        {"u with umlaut written U", "女略", "NULUE"},
        {"second level", "丐", "GAI"},
        // A four-byte GB 18030 character walks as single bytes: its second and
        // fourth bytes are digits (U+1F600 is 0x9439 0xFC36).
        {"emoji adds two digits", "\xF0\x9F\x98\x80", "96"},
        {"outside GB 2312: a GBK second byte below 0xA1 reads as ASCII", "丟", "G"},  // 0x81 0x47
        {"truncated UTF-8 after a character", std::string("张") + "\xE4\xB8", "ZHANG"},
        {"lone continuation bytes skipped", "a\x80\xBF" "b", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the optionals keeps nullopt and "" apart, so a conversion that returned an
        // empty key for empty input would fail here.
        EXPECT_EQ(ChineseToPinyin::pinyinFromChineseString(c.input), c.key);
    }
}

TEST(ChineseToPinyin, ByteWalkNeverReadsPastTheEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string key;
    };
    // For 0xD5 0xC5 the zone is 0xD5 - 0xA0 = 53 and the position 0xC5 - 0xA0 = 37, so the code is
    // 5337. In 0x81 0x61 the second byte is below 0xA1, so the pair is not consumed together and
    // 0x61 is read next as a letter.
    const Case cases[] = {
        {"lead byte last", "A\xD5", "A"},
        {"lead byte alone", "\xB0", ""},
        {"zone code", "\xD5\xC5", "ZHANG"},
        {"second byte below 0xA1 read on its own", "\x81\x61", "A"},
        {"zones 10-15 have no reading", "\xAA\xA1", ""},
        {"zones 88-94 have no reading", "\xF8\xA1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copy into an exactly sized buffer so a sanitizer sees any overrun.
        auto buffer = std::make_unique<char[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.get());
        // The buffer has no terminating zero, so the walk has to stop by the length of the view.
        EXPECT_EQ(ChineseToPinyin::keyFromGb18030(std::string_view(buffer.get(), c.bytes.size())), c.key);
    }
}

TEST(ChineseToPinyin, ZoneCodeTable) {
    // A code is zone * 100 + position, with positions 1 to 94. The empty entries probe the edges:
    // 1600 and 1695 lie just outside the positions of zone 16, and 5590 follows the last
    // first-level character, 5589.
    const std::pair<int, const char*> cases[] = {
        {1601, "A"},    {1602, "A"},     {1603, "AI"},  {1615, "AI"},   {1616, "AN"},  {1624, "AN"},
        {1625, "ANG"},  {1627, "ANG"},   {1628, "AO"},  {1636, "AO"},   {1788, "BING"}, {1794, "BING"},
        {1801, "BING"}, {1802, "BING"},  {5580, "ZUN"}, {5581, "ZUN"},  {5582, "ZUO"}, {5589, "ZUO"},
        {5601, "CHU"},  {5602, ""},      {5603, "WU"},  {5604, "GAI"},  {5605, "NIAN"}, {5606, "SA"},
        {6241, "XI"},   {8150, "CHU"},   {8794, "ZHA"}, {5590, ""},     {5595, ""},    {1600, ""},
        {1695, ""},     {101, ""},       {1001, ""},    {8795, ""},     {9401, ""},    {0, ""},
    };
    for (const auto& [code, syllable] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ChineseToPinyin::syllableForZoneCode(code), syllable);
    }
    // Every first-level character has a reading.
    for (int code = 1601; code <= 5589; ++code)
        if (code % 100 >= 1 && code % 100 <= 94) {
            // The condition leaves out numbers between two zones, such as 1695 to 1700, which
            // stand for no character and rightly have no syllable.
            EXPECT_FALSE(ChineseToPinyin::syllableForZoneCode(code).empty()) << code;
        }
}

TEST(ChineseToPinyin, FirstLettersAndSectionTitles) {
    // 0x4DFF and 0x9FA6 lie one step outside the range 0x4E00 to 0x9FA5, so they pin both of its
    // ends.
    const std::pair<char16_t, char> letters[] = {
        {0x4E00, 'y'}, {0x4E01, 'd'}, {0x4E03, 'q'}, {0x4E07, 'w'}, {0x4E09, 's'}, {0x4E0A, 's'},
        {0x4E0B, 'x'}, {0x4E0D, 'b'}, {0x5F20, 'z'}, {0x674E, 'l'}, {0x4DFF, '#'}, {0x9FA6, '#'}, {u'A', '#'},
    };
    for (const auto& [c, letter] : letters) EXPECT_EQ(ChineseToPinyin::firstLetterForCharacter(c), letter) << int(c);
    for (char16_t c = 0x4E00; c <= 0x9FA5; ++c) {
        char l = ChineseToPinyin::firstLetterForCharacter(c);
        // No pinyin syllable begins with i, u or v, so one of these letters would mean a damaged
        // table; '#' is accepted for characters without a reading.
        EXPECT_TRUE(l == '#' || (l >= 'a' && l <= 'z' && l != 'i' && l != 'u' && l != 'v')) << int(c) << " " << l;
    }

    // 0xE5 0xBC are the first two of the three bytes of 张, so a name cut inside its first
    // character goes under '#' and not under 'Z'.
    const std::pair<std::string, char> titles[] = {
        {"", '#'},       {"张三", 'Z'}, {"zhang", 'Z'}, {"Li", 'L'}, {"3D", '#'},
        {"ＡＢ", '#'},   {"\xF0\x9F\x98\x80", '#'},     {"\xE5\xBC", '#'}, {"李", 'L'},
    };
    for (const auto& [text, title] : titles) EXPECT_EQ(ChineseToPinyin::sortSectionTitle(text), title) << text;
}

// Gives nullopt when the file is missing, the command cannot start or it ends with an error, so
// the caller can skip its test instead of failing.
std::optional<std::string> bzcat(const std::string& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    FILE* p = popen(("bzcat '" + path + "'").c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The exit status is known only after the output has been read; a failed run discards whatever
    // text had already arrived.
    if (pclose(p) != 0) return std::nullopt;
    return out;
}

TEST(PinyinTableGenerator, ReproducesTheCommittedTable) {
    auto readings = bzcat("/usr/share/unicode/Unihan_Readings.txt.bz2");
    auto mappings = bzcat("/usr/share/unicode/Unihan_OtherMappings.txt.bz2");
    if (!readings || !mappings) GTEST_SKIP() << "unicode-data is not installed (scripts/install-deps installs it)";
    std::ifstream in(std::string(VYR_SOURCE_ROOT_DIR) + "/VyrSDK/MessagingService/UI/contacts/PinyinTables.cpp");
    ASSERT_TRUE(in);
    std::ostringstream committed;
    committed << in.rdbuf();
    // The comparison is exact, so a hand edit of the table, a generator change without a
    // regenerated table, or different Unihan data makes it fail.
    EXPECT_EQ(pinyin_gen::generateTableSource(*readings, *mappings), committed.str());
}

TEST(PinyinTableGenerator, RefusesDataWithoutReadings) {
    EXPECT_THROW(pinyin_gen::generateTableSource("", ""), std::runtime_error);
    // Zone codes but no readings for the first level.
    EXPECT_THROW(pinyin_gen::generateTableSource("U+4E00\tkMandarin\tyī\n", "U+554A\tkGB0\t1601\n"), std::runtime_error);
}

}  // namespace
