#pragma once
// The clocks and helpers of the start-up bench's three programs. Kept apart
// from BenchSupport.h, whose simulator headers the floor program must not
// pull in: what it links is part of what it measures.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace startup {

inline double Ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}
// System-wide, so that two processes' readings compare.
inline double MonotonicMs() { return Ms(CLOCK_MONOTONIC); }
inline double CpuMs() { return Ms(CLOCK_PROCESS_CPUTIME_ID); }

inline std::string ReadAll(int fd) {
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    return text;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace startup
