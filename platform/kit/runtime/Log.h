#pragma once
// Plain console logging: the system has no log levels and no log file.
// kit::log("fmt", ...) writes a printf-style line to standard error.

#include <cstdarg>
#include <string>

namespace kit {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

}  // namespace kit
