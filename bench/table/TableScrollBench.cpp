// A table of 10,000 rows scrolled from top to bottom with cell reuse, in a
// headless 320x568 window:
//
//   vyr-bench-table [--rows N] [--runs R]
//
// Each step moves the rows by a third of a screen and lays the table out (the
// rows that left go back to the pool, those that came are dequeued and
// configured); every tenth step is painted as well. A counting operator new
// counts the allocations of the lay-out steps. Printed beside the floor measured
// in the same run: the data source's own work for the same rows (a held cell
// configured for each row that comes in), and its allocations.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/ViewController.h"
#include "platform/kit/ui/Window.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// GCC pairs the replaced operators' malloc and free as a mismatch; they are the pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every allocation of the process counts (the bench is single-threaded while it measures).
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;


class Rows : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    explicit Rows(int count) {
        for (int i = 0; i < count; ++i) titles.push_back("Row " + std::to_string(i));
    }
    int numberOfRows(kit::TableView&, int) override { return int(titles.size()); }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) {
            cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
            ++made;
        }
        configure(*cell, ip.row);
        ++asked;
        return cell;
    }
    void configure(kit::TableViewCell& cell, int row) { cell.textLabel()->setText(titles[size_t(row)]); }

    std::vector<std::string> titles;
    int made = 0;
    int asked = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int rowCount = 10000, runs = 5;
    bench::Options("vyr-bench-table",
                   "Scrolls a table with cell reuse from top to bottom, a third of a screen a step, and prints the time\n"
                   "per step beside the data source's own work for the same rows, and the allocations per row that\n"
                   "comes in (goal: none; the program ends with 4 when a step allocates).")
        .add("--rows", "N", "rows in the table", rowCount, 100, 10000000)
        .add("--runs", "R", "scrolls measured, the median printed", runs, 1, 1000)
        .parse(argc, argv);

    kit::RunLoop::main().bindToCurrentThread();
    kit::Application::shared().reset();
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    auto window = std::make_shared<kit::Window>();
    window->makeKeyAndVisible();
    auto root = std::make_shared<kit::ViewController>();
    window->setRootViewController(root);
    auto rows = std::make_shared<Rows>(rowCount);
    auto table = std::make_shared<kit::TableView>(root->view()->bounds());
    table->setDataSource(rows);
    table->setDelegate(rows);
    root->view()->addSubview(table);
    window->layoutIfNeeded();
    kit::Renderer::render(*window, 1);

    const double step = table->bounds().height() / 3;
    const double end = table->contentSize().height - table->bounds().height();
    std::vector<double> stepMs, paintedMs, floorMs, allocsPerRow, floorAllocsPerRow;
    int steps = 0, cellsMade = 0;
    for (int run = 0; run < runs; ++run) {
        table->setContentOffset({0, 0});
        table->layoutIfNeeded();
        const int madeBefore = rows->made;
        std::vector<double> times, painted;
        uint64_t allocations = 0;
        int entered = 0;
        steps = 0;
        for (double y = step; y <= end; y += step, ++steps) {
            const int asked = rows->asked;
            const uint64_t a0 = g_allocations.load();
            const auto t = Clock::now();
            table->setContentOffset({0, y});
            table->layoutIfNeeded();
            const double ms = msSince(t);
            allocations += g_allocations.load() - a0;  // before the bench's own vectors grow
            times.push_back(ms);
            entered += rows->asked - asked;
            if (steps % 10 == 0) {
                const auto p = Clock::now();
                kit::Renderer::render(*window, 1);
                painted.push_back(msSince(p) + times.back());
            }
        }
        cellsMade = rows->made - madeBefore;
        stepMs.push_back(median(times));
        paintedMs.push_back(median(painted));
        allocsPerRow.push_back(entered ? double(allocations) / entered : 0);

        // The floor: the same rows configured into one held cell.
        kit::TableViewCell held(kit::TableViewCellStyle::Default, "row");
        const int perStep = std::max(1, entered / std::max(1, steps));
        std::vector<double> f;
        const uint64_t a0 = g_allocations.load();
        for (int s = 0, row = 0; s < steps; ++s) {
            const auto t = Clock::now();
            for (int i = 0; i < perStep; ++i, ++row) rows->configure(held, row % rowCount);
            f.push_back(msSince(t));
        }
        floorAllocsPerRow.push_back(double(g_allocations.load() - a0) / double(std::max(1, perStep * steps)));
        floorMs.push_back(median(f));
    }

    const double figure = median(stepMs), floor = median(floorMs);
    std::printf("vyr-bench-table: %d rows of %.0f points, %d steps of a third of a screen each; median of %d runs\n",
                rowCount, kit::TableView::kDefaultRowHeight, steps, runs);
    std::printf("  %-46s %9s %9s %7s\n", "", "figure", "floor", "ratio");
    std::printf("  %-46s %9.4f %9.4f %7.1f\n", "scroll step laid out (ms)", figure, floor, floor > 0 ? figure / floor : 0);
    std::printf("  %-46s %9.3f\n", "scroll step laid out and painted (ms)", median(paintedMs));
    std::printf("  %-46s %9.2f %9.2f\n", "allocations per row that comes in", median(allocsPerRow), median(floorAllocsPerRow));
    std::printf("  cells made in the last run: %d (the rest reused)\n", cellsMade);
    bench::Result(stdout, "table: " + bench::Thousands(rowCount) + " rows, scroll step laid out", figure, floor, "ms",
                  "far under 16.7 ms");
    bench::Result(stdout, "table: scroll step laid out and painted", median(paintedMs), 0, "ms", "far under 16.7 ms");
    bench::Result(stdout, "table: allocations per row scrolled in", median(allocsPerRow), 0, "", "none");
    window->setRootViewController(nullptr);
    if (median(allocsPerRow) > 0) {
        std::fprintf(stderr, "vyr-bench-table: goal missed: a scroll step allocates (%.4f per row)\n", median(allocsPerRow));
        return 4;
    }
    return 0;
}
