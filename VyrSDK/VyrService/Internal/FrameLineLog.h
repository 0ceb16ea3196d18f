#pragma once
// Console lines the SDK would print once per frame of a relay's stream (a
// backlog, frames before the first key frame, a frame that does not decode).
// A relay flooding frames would make them megabytes a second, so each kind
// has a budget: the first kFirst lines of a kWindowMs window are printed, the
// rest only counted, and the count is printed when a line of that kind comes
// after the window has ended (which then opens the next window).

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "VyrSDK/VyrService/Internal/VyrTime.h"

class FrameLineLog {
public:
    static constexpr int kFirst = 5;
    static constexpr uint64_t kWindowMs = 5000;
    using Sink = std::function<void(const std::string&)>;
    using Clock = std::function<uint64_t()>;

    // `kind` names the lines in the count ("not key frame").
    explicit FrameLineLog(std::string kind,
                          Sink sink = [](const std::string& line) { std::fputs(line.c_str(), stdout); },
                          Clock now = &SteadyMs)
        : m_strKind(std::move(kind)), m_sink(std::move(sink)), m_now(std::move(now)) {}

    // A line within the budget is formatted and printed; past it nothing is
    // formatted, the line is only counted.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t now = m_now();
        if (!m_bStarted || now - m_nWindowStart >= kWindowMs) {
            if (m_nLeftOut > 0)
                m_sink("(" + std::to_string(m_nLeftOut) + " more \"" + m_strKind + "\" lines not printed)\n");
            m_bStarted = true;
            m_nWindowStart = now;
            m_nShown = 0;
            m_nLeftOut = 0;
        }
        if (m_nShown >= kFirst) {
            ++m_nLeftOut;
            return;
        }
        ++m_nShown;
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        m_sink(line);
    }

private:
    std::mutex m_mutex;
    std::string m_strKind;
    Sink m_sink;
    Clock m_now;
    bool m_bStarted = false;
    uint64_t m_nWindowStart = 0;
    int m_nShown = 0;
    int64_t m_nLeftOut = 0;
};
