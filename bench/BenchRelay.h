#pragma once
// The 1080p bench stream and its relay, which runs in a helper process of its own
// (BenchSupport.h's Child), so that each process's CPU figures count one side only.
#include <unistd.h>

#include <cstdint>

#include "sim/relay/RelayServer.h"

namespace bench {

inline sim::RelayStream BenchStream() {
    sim::RelayStream s;
    s.cameraId = "bench";
    s.name = "Bench";
    s.width = 1920;
    s.height = 1080;
    s.fps = 25;
    s.keyInterval = 50;
    return s;
}

// The relay: sends its port, serves the bench stream until the parent closes the pipe.
inline int RelayMain(int fromParent, int toParent) {
    sim::RelayServer relay(BenchStream());
    uint16_t port = relay.start() ? relay.port() : 0;
    if (write(toParent, &port, sizeof port) != sizeof port) return 1;
    close(toParent);
    char c;
    while (read(fromParent, &c, 1) > 0) {
    }
    relay.stop();
    return 0;
}

}  // namespace bench
