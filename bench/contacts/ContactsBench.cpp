// Contact-list figures for 5,000 names, half written in Chinese characters and
// half in Latin letters:
//  - sort and section: the pinyin key of every name, its letter section, the
//    names of each section ordered by key, and the index of non-empty sections
//    (what a contact list does at each reload);
//  - one keystroke: from handing the text to the search-as-you-type filter to
//    its result arriving on the main loop.
// Prints the median and the fastest of several runs; asserts nothing. Beside
// them, floors measured in the same run: the same names sorted by their bytes
// (no pinyin, no sections), and a bare scan of the names for the typed text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/ChineseToPinyin.h"
#include "VyrSDK/MessagingService/UI/contacts/IndexedCollation.h"
#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "bench/BenchSupport.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

using Clock = std::chrono::steady_clock;

// The generator starts from a fixed seed, so one build makes the same list at every run and its
// figures can be compared. Names may repeat: about half of the 2,500 Chinese names are one of just
// 400 surname and given pairs. The draws inside one expression have no fixed order in C++, so
// another compiler may build other names from the same seed.
std::vector<std::string> makeNames(size_t count) {
    const std::vector<std::string> surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                               "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
    const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                            "勇", "艳", "杰", "娟", "涛", "明", "超", "秀", "霞", "平"};
    const std::vector<std::string> latin = {"anna", "Bao",  "chen", "David", "emma", "Feng", "grace", "Hui",
                                            "ivan", "Jing", "kate", "Lei",   "mike", "Nan",  "olga",  "Ping",
                                            "qian", "Rui",  "sara", "Tao",   "uma",  "Wei",  "xin",   "Yan", "zoe"};
    std::mt19937 rng(20261213);
    // The list must not be empty, since its size is the divisor.
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (i % 2 == 0)
            names.push_back(pick(surnames) + pick(given) + (rng() % 2 ? pick(given) : ""));
        else
            names.push_back(pick(latin) + "_" + pick(latin) + std::to_string(rng() % 1000));
    }
    return names;
}

// sections keeps an entry for every section, empty ones too, while index has titles for the filled
// ones alone, so their positions differ. With names in just sections 0 and 2, index[1] is the
// title of sections[2].
struct Sectioned {
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> index;
};

Sectioned sortAndSection(const std::vector<std::string>& names) {
    // The key is worked out once per name and kept, so comparisons during the sort convert
    // nothing. name points into the caller's list, which must stay unchanged while the buckets are
    // in use.
    struct Keyed {
        std::string key;
        const std::string* name;
    };
    std::vector<std::vector<Keyed>> buckets(IndexedCollation::kSectionCount);
    for (const auto& n : names) {
        std::string key = ChineseToPinyin::pinyinFromChineseString(n).value_or("");
        int section = IndexedCollation::sectionForString(key);
        // This has to come before the cast to size_t below, which would turn a negative section
        // into a huge index.
        if (section < 0) section = IndexedCollation::kOtherSection;  // nothing readable: "#"
        buckets[size_t(section)].push_back({std::move(key), &n});
    }
    Sectioned out;
    const auto& titles = IndexedCollation::sectionTitles();
    for (size_t s = 0; s < buckets.size(); ++s) {
        auto& b = buckets[s];
        // Keys compare byte by byte, and names with equal keys, such as characters that sound
        // alike, stay in the order they came in.
        std::stable_sort(b.begin(), b.end(), [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
        std::vector<std::string> rows;
        rows.reserve(b.size());
        for (const auto& k : b) rows.push_back(*k.name);
        // Emptiness is tested before the move below, which leaves rows empty.
        if (!rows.empty()) out.index.push_back(titles[s]);
        out.sections.push_back(std::move(rows));
    }
    return out;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The runs are taken by value, so sorting them leaves the caller's order alone. At least one run
// is needed. For an even count the median is the upper of the two middle values: with 20 runs,
// runs[10], the eleventh fastest.
void report(const char* what, std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    std::printf("%-44s median %8.3f ms   fastest %8.3f ms   (%zu runs)\n", what, runs[runs.size() / 2], runs.front(),
                runs.size());
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options("vyr-bench-contacts",
                   "Sorts 5,000 Chinese and Latin names by pinyin into letter sections with their index, and times one\n"
                   "search keystroke over them (from the filter to the result on the main loop), each beside a floor\n"
                   "measured in the same run.")
        .parse(argc, argv);
    kit::RunLoop::main().bindToCurrentThread();
    const auto names = makeNames(5000);

    std::vector<double> sortRuns;
    size_t indexTitles = 0;
    for (int i = 0; i < 20; ++i) {
        auto t0 = Clock::now();
        auto result = sortAndSection(names);
        // The clock is read while result is still alive, so freeing it is not counted.
        sortRuns.push_back(ms(Clock::now() - t0));
        indexTitles = result.index.size();
    }
    std::vector<double> bareSortRuns;
    for (int i = 0; i < 20; ++i) {
        auto t0 = Clock::now();
        // Each run needs a fresh copy, or every run after the first would sort a sorted list. The
        // copying is timed, as sortAndSection also copies every name into its rows.
        auto copy = names;
        std::sort(copy.begin(), copy.end());
        bareSortRuns.push_back(ms(Clock::now() - t0));
    }
    std::printf("5000 names (2500 Chinese, 2500 Latin), %zu index titles\n", indexTitles);
    report("pinyin sort and section index", sortRuns);
    report("floor: the names sorted by their bytes", bareSortRuns);
    std::vector<std::pair<double, double>> keystrokes;  // figure, floor

    for (const char* text : {"a", "an", "wei", "王"}) {
        std::vector<double> runs;
        size_t found = 0;
        for (int i = 0; i < 30; ++i) {
            bool done = false;
            auto t0 = Clock::now();
            Clock::time_point t1;
            RealtimeSearchUtil::currentUtil().realtimeSearchWithSource(
                names, text, [&](const std::vector<std::string>& r) {
                    // The time is taken first, so the callback's own work stays out of the figure.
                    t1 = Clock::now();
                    found = r.size();
                    done = true;
                });
            // The result is delivered on the main loop, so this thread has to turn it until the
            // callback has run, for at most 10 seconds.
            kit::RunLoop::main().runUntil([&] { return done; }, 10);
            runs.push_back(ms(t1 - t0));
        }
        const std::string what = std::string("one keystroke \"") + text + "\" (" + std::to_string(found) + " found)";
        report(what.c_str(), runs);
        std::vector<double> bare;
        for (int i = 0; i < 30; ++i) {
            auto t0 = Clock::now();
            std::vector<std::string> hits;
            // The match is by exact bytes, case included: "wei" hits neither "Wei" nor 伟, so for
            // that text the floor is the scan alone with nothing copied.
            for (const auto& n : names)
                if (n.find(text) != std::string::npos) hits.push_back(n);
            bare.push_back(ms(Clock::now() - t0));
        }
        report("  floor: a bare scan for the text", bare);
        keystrokes.push_back({bench::median(runs), bench::median(bare)});
    }
    bench::Result(stdout, "contacts: 5,000 names sorted into sections", bench::median(sortRuns), bench::median(bareSortRuns),
                  "ms", "far under 16.7 ms");
    // The front pair belongs to "a", the first text typed; the other texts appear only in the
    // lines printed above.
    bench::Result(stdout, "contacts: one search keystroke", keystrokes.front().first, keystrokes.front().second, "ms",
                  "far under 16.7 ms");
    return 0;
}
