/*
 * Formats a printf-style message into a string of exactly the needed size, then writes it to
 * standard error under one shared mutex, so lines logged from different threads do not interleave.
 */
#include "platform/kit/runtime/Log.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace kit {
namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // A va_list is spent by one vsnprintf, so the measuring pass uses a copy.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, args);
        line.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    logLine(line);
}

void logLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex());
    std::fputs(line.c_str(), stderr);
    if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace kit
