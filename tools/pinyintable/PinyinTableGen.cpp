#include "tools/pinyintable/PinyinTableGen.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pinyin_gen {
namespace {

constexpr int kFirstLevelBegin = 1601, kFirstLevelEnd = 5589;
constexpr int kSecondLevelBegin = 5601, kSecondLevelEnd = 8794;
constexpr char32_t kLetterBegin = 0x4E00, kLetterEnd = 0x9FA5;
// 丌 has no entry: the lists place names made of it under "#".
constexpr int kSecondLevelWithout[] = {5602};

std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// A reading with its tone marks taken off, ü written as U, in capitals.
std::string syllableOf(const std::string& reading) {
    std::string out;
    for (char32_t cp : decodeUtf8(reading)) {
        char base = 0;
        if (cp < 0x80) {
            if (cp >= 'a' && cp <= 'z') base = static_cast<char>(cp - 0x20);
            else if (cp >= 'A' && cp <= 'Z') base = static_cast<char>(cp);
        } else if (cp >= 0x0300 && cp <= 0x036F) {
            continue;  // combining tone marks
        } else {
            static const std::map<char32_t, char> kBase = {
                {0x101, 'A'}, {0xE1, 'A'}, {0x1CE, 'A'}, {0xE0, 'A'},
                {0x113, 'E'}, {0xE9, 'E'}, {0x11B, 'E'}, {0xE8, 'E'}, {0xEA, 'E'}, {0x1EBF, 'E'}, {0x1EC1, 'E'},
                {0x12B, 'I'}, {0xED, 'I'}, {0x1D0, 'I'}, {0xEC, 'I'},
                {0x14D, 'O'}, {0xF3, 'O'}, {0x1D2, 'O'}, {0xF2, 'O'},
                {0x16B, 'U'}, {0xFA, 'U'}, {0x1D4, 'U'}, {0xF9, 'U'},
                {0xFC, 'U'}, {0x1D6, 'U'}, {0x1D8, 'U'}, {0x1DA, 'U'}, {0x1DC, 'U'},
                {0x144, 'N'}, {0x148, 'N'}, {0x1F9, 'N'}, {0x1E3F, 'M'},
            };
            auto it = kBase.find(cp);
            if (it != kBase.end()) base = it->second;
        }
        if (base) out.push_back(base);
    }
    return out;
}

char32_t parseCodePoint(const std::string& field) {  // "U+4E00"
    if (field.size() < 3 || field[0] != 'U' || field[1] != '+') return 0;
    return static_cast<char32_t>(std::stoul(field.substr(2), nullptr, 16));
}

struct Readings {
    std::vector<std::string> primary;  // kMandarin, in its order
    std::vector<std::string> all;      // every reading any dictionary field gives
};

void addUnique(std::vector<std::string>& v, const std::string& s) {
    if (!s.empty() && std::find(v.begin(), v.end(), s) == v.end()) v.push_back(s);
}

std::map<char32_t, Readings> parseReadings(const std::string& text) {
    static const std::set<std::string> kFields = {"kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013"};
    std::map<char32_t, Readings> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        std::string field = line.substr(t1 + 1, t2 - t1 - 1);
        if (!kFields.count(field)) continue;
        char32_t cp = parseCodePoint(line.substr(0, t1));
        Readings& r = out[cp];
        std::istringstream values(line.substr(t2 + 1));
        std::string token;
        while (values >> token) {
            // Dictionary fields are "location:reading,reading"; kMandarin is the reading alone.
            auto colon = token.rfind(':');
            std::string list = colon == std::string::npos ? token : token.substr(colon + 1);
            std::istringstream parts(list);
            std::string one;
            while (std::getline(parts, one, ',')) {
                std::string syl = syllableOf(one);
                if (field == "kMandarin") addUnique(r.primary, syl);
                addUnique(r.all, syl);
            }
        }
    }
    return out;
}

std::map<int, char32_t> parseZoneCodes(const std::string& text) {
    std::map<int, char32_t> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        if (line.compare(t1 + 1, t2 - t1 - 1, "kGB0") != 0) continue;
        out[std::stoi(line.substr(t2 + 1))] = parseCodePoint(line.substr(0, t1));
    }
    return out;
}

std::vector<std::string> readingsAt(const std::map<int, char32_t>& zones, const std::map<char32_t, Readings>& readings,
                                    int code, bool primaryOnly) {
    auto z = zones.find(code);
    if (z == zones.end()) return {};
    auto r = readings.find(z->second);
    if (r == readings.end()) return {};
    if (primaryOnly && !r->second.primary.empty()) return r->second.primary;
    // The usual reading first, so that it wins where the order allows either.
    std::vector<std::string> out = r->second.primary;
    for (const auto& s : r->second.all) addUnique(out, s);
    return out;
}

struct Range {
    int first, last;
    std::string syllable;
};

// The first level is ordered by reading. Each character may have several
// readings; choose for every one the reading that keeps the sequence in
// alphabetical order with the fewest changes of syllable, so that a
// polyphone lands in the block where the character set puts it.
std::vector<Range> firstLevelRanges(const std::map<int, char32_t>& zones, const std::map<char32_t, Readings>& readings) {
    std::vector<int> codes;
    std::vector<std::vector<std::string>> cands;
    for (int code = kFirstLevelBegin; code <= kFirstLevelEnd; ++code) {
        int pos = code % 100;
        if (pos < 1 || pos > 94) continue;
        auto r = readingsAt(zones, readings, code, false);
        if (r.empty()) throw std::runtime_error("no reading for first-level code " + std::to_string(code));
        codes.push_back(code);
        cands.push_back(r);
    }
    const int n = static_cast<int>(codes.size());
    std::vector<std::vector<int>> cost(n), from(n);
    for (int i = 0; i < n; ++i) {
        cost[i].assign(cands[i].size(), INT_MAX);
        from[i].assign(cands[i].size(), -1);
        for (size_t s = 0; s < cands[i].size(); ++s) {
            if (i == 0) {
                cost[i][s] = 1;
                continue;
            }
            for (size_t p = 0; p < cands[i - 1].size(); ++p) {
                if (cost[i - 1][p] == INT_MAX || cands[i - 1][p] > cands[i][s]) continue;
                int c = cost[i - 1][p] + (cands[i - 1][p] == cands[i][s] ? 0 : 1);
                if (c < cost[i][s]) {
                    cost[i][s] = c;
                    from[i][s] = static_cast<int>(p);
                }
            }
        }
    }
    int best = -1;
    for (size_t s = 0; s < cands[n - 1].size(); ++s)
        if (cost[n - 1][s] != INT_MAX && (best < 0 || cost[n - 1][s] < cost[n - 1][best])) best = static_cast<int>(s);
    if (best < 0) throw std::runtime_error("the first level cannot be put in reading order");
    std::vector<std::string> chosen(n);
    for (int i = n - 1, s = best; i >= 0; s = from[i][s], --i) chosen[i] = cands[i][s];
    std::vector<Range> out;
    for (int i = 0; i < n; ++i) {
        if (!out.empty() && out.back().syllable == chosen[i]) out.back().last = codes[i];
        else out.push_back({codes[i], codes[i], chosen[i]});
    }
    return out;
}

}  // namespace

std::string generateTableSource(const std::string& readingsText, const std::string& otherMappingsText) {
    auto readings = parseReadings(readingsText);
    auto zones = parseZoneCodes(otherMappingsText);
    if (readings.empty() || zones.empty()) throw std::runtime_error("no Unihan readings or GB 2312 mappings");

    std::ostringstream o;
    o << "// Generated by tools/pinyintable (vyr-pinyin-table) from the Unihan readings and\n"
         "// GB 2312 mappings of the unicode-data package. Do not edit; regenerate.\n"
         "#include \"VyrSDK/MessagingService/UI/contacts/PinyinTables.h\"\n\n"
         "namespace pinyin_tables {\n\n";

    auto ranges = firstLevelRanges(zones, readings);
    o << "const FirstLevelRange kFirstLevel[] = {\n";
    for (const auto& r : ranges) o << "    {" << r.first << ", " << r.last << ", \"" << r.syllable << "\"},\n";
    o << "};\nconst int kFirstLevelCount = " << ranges.size() << ";\n\n";

    o << "const char* const kSecondLevel[" << (kSecondLevelEnd - kSecondLevelBegin + 1) << "] = {\n";
    for (int code = kSecondLevelBegin; code <= kSecondLevelEnd; ++code) {
        std::string syl;
        int pos = code % 100;
        bool excluded = std::find(std::begin(kSecondLevelWithout), std::end(kSecondLevelWithout), code) !=
                        std::end(kSecondLevelWithout);
        if (pos >= 1 && pos <= 94 && !excluded) {
            auto r = readingsAt(zones, readings, code, true);
            if (!r.empty()) syl = r.front();
        }
        if ((code - kSecondLevelBegin) % 10 == 0) o << "   ";
        o << " \"" << syl << "\",";
        if ((code - kSecondLevelBegin) % 10 == 9 || code == kSecondLevelEnd) o << "\n";
    }
    o << "};\n\n";

    o << "const char kFirstLetters[" << (kLetterEnd - kLetterBegin + 2) << "] =\n";
    for (char32_t cp = kLetterBegin; cp <= kLetterEnd; ++cp) {
        char letter = '#';
        auto r = readings.find(cp);
        if (r != readings.end()) {
            const auto& list = r->second.primary.empty() ? r->second.all : r->second.primary;
            if (!list.empty()) letter = static_cast<char>(list.front()[0] + 0x20);
        }
        if ((cp - kLetterBegin) % 100 == 0) o << "    \"";
        o << letter;
        if ((cp - kLetterBegin) % 100 == 99 || cp == kLetterEnd) o << "\"\n";
    }
    o << "    ;\n\n}  // namespace pinyin_tables\n";
    return o.str();
}

}  // namespace pinyin_gen
