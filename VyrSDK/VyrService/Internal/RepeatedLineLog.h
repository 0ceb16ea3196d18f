#pragma once
// Console lines that a peer can make the SDK repeat (a relay flooding the same
// message): the first of a run is printed, the repeats only counted, and the
// count is printed when a different line comes (or every kFlushEvery repeats,
// so a run that never ends still shows it is going on).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

class RepeatedLineLog {
public:
    static constexpr int64_t kFlushEvery = 10000;
    using Sink = std::function<void(const std::string&)>;

    explicit RepeatedLineLog(Sink sink = [](const std::string& line) { std::fputs(line.c_str(), stdout); })
        : m_sink(std::move(sink)) {}

    void Print(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nRepeats >= 0 && line == m_strLast) {
            if (++m_nRepeats % kFlushEvery == 0) FlushLocked(false);
            return;
        }
        FlushLocked(true);
        m_strLast = line;
        m_nRepeats = 0;
        m_sink(line);
    }

private:
    void FlushLocked(bool endOfRun) {
        int64_t unshown = m_nRepeats % kFlushEvery;
        if (m_nRepeats > 0 && (!endOfRun || unshown > 0))
            m_sink("(the line above repeated " + std::to_string(endOfRun ? unshown : kFlushEvery) + " more times)\n");
    }
    std::mutex m_mutex;
    Sink m_sink;
    std::string m_strLast;
    int64_t m_nRepeats = -1;  // -1: nothing printed yet
};
