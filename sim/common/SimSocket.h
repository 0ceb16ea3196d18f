#pragma once
// Small POSIX-socket helpers of the simulators (loopback only).

#include <atomic>
#include <cstdint>
#include <string>

namespace sim {

// A listening socket on 127.0.0.1:port (0 = ephemeral); -1 on failure, errno saying why.
int listenLoopback(uint16_t port, int backlog, uint16_t* boundPort);
// A socket bound to 127.0.0.1:port that does not listen: connections to the
// port are refused, yet no other server is given it. -1 on failure.
int bindLoopback(uint16_t port, uint16_t* boundPort);
// Waits up to ms for a connection; the accepted descriptor or -1.
int acceptFor(int listener, int ms);
// Reads exactly n bytes, giving up after ms without progress; false on EOF,
// error or time-out. `stop` (optional) is polled between waits.
bool readExactly(int fd, void* buf, size_t n, int ms, const std::atomic<bool>* stop = nullptr);
// Writes everything (no SIGPIPE); false on error.
bool writeAll(int fd, const void* buf, size_t n);
bool writeAll(int fd, const std::string& s);
void closeFd(int& fd);
// Sleeps in small steps, returning early when *stop turns true.
void sleepUnless(int ms, const std::atomic<bool>* stop);

}  // namespace sim
