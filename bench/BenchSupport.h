#pragma once
// What the benchmarks share: clocks, percentiles, medians, the main loop's longest
// wait and helper processes.
// The relay's bench stream is BenchRelay.h's (benchmarks that play video link the
// relay simulator).
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "platform/kit/runtime/RunLoop.h"

namespace bench {

inline double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
inline double CpuMs() { return ClockMs(CLOCK_PROCESS_CPUTIME_ID); }

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

inline double PeakResidentMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

inline bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

inline std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    return text;
}

// A child process that talks to the parent through two pipes.
struct Child {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;

    template <class Body>
    bool start(Body body) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            _exit(body(down[0], up[1]));
        }
        close(down[0]);
        close(up[1]);
        toChild = down[1];
        fromChild = up[0];
        return true;
    }
    void finish() {
        if (toChild >= 0) close(toChild);
        if (fromChild >= 0) close(fromChild);
        toChild = fromChild = -1;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The play benchmarks' one option: `--seconds N` of play (10 by default, 1 to 600).
inline int ParseSeconds(int argc, char** argv, const char* program, const char* about) {
    int seconds = 10;
    Options(program, about).add("--seconds", "N", "seconds of play measured", seconds, 1, 600).parse(argc, argv);
    return seconds;
}

// The SDK prints its protocol log to standard output: standard error takes it from here, and
// the figures go to the stream returned (the former standard output).
inline FILE* FiguresToStdoutLogToStderr() {
    std::fflush(stdout);
    FILE* figures = nullptr;
    int fd = dup(STDOUT_FILENO);
    if (fd >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) figures = fdopen(fd, "w");
    return figures ? figures : stderr;
}

// One row of scripts/bench's summary: what was measured, its figure, the floor measured in the
// same run (0: none), their ratio and the goal, as a tab-separated line after "result".
inline void Result(FILE* out, const std::string& what, double figure, double floor, const std::string& unit,
                   const std::string& goal) {
    char ratio[32] = "-";
    if (floor > 0) std::snprintf(ratio, sizeof ratio, "%.2f", figure / floor);
    char floorText[48] = "-";
    if (floor > 0) std::snprintf(floorText, sizeof floorText, "%.3g %s", floor, unit.c_str());
    std::fprintf(out, "result\t%s\t%.3g %s\t%s\t%s\t%s\n", what.c_str(), figure, unit.c_str(), floorText, ratio,
                 goal.c_str());
}

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The main loop's longest wait while it runs, from now on: a 5 ms timer's longest gap.
class GapMeter {
public:
    GapMeter() : last_(Clock::now()) {
        timer_ = kit::RunLoop::main().scheduleTimer(0.005, [this] {
            longest_ = std::max(longest_, msSince(last_));
            last_ = Clock::now();
        });
    }
    ~GapMeter() { timer_->invalidate(); }
    GapMeter(const GapMeter&) = delete;
    GapMeter& operator=(const GapMeter&) = delete;
    double longest() const { return longest_; }

private:
    Clock::time_point last_;
    double longest_ = 0;
    std::shared_ptr<kit::Timer> timer_;
};

// The median of a run's figures (the upper middle one of an even count).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace bench
