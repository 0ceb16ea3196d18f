#pragma once
// The platform's world: the platform simulator and its look-up service on
// loopback. start() also points this process at them (the network reachable,
// the look-up address in the environment) and signIn() signs the SDK in;
// stop() (or the destructor) signs out, closes the SDK's connection and takes
// all of that back.

#include <memory>
#include <string>

#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/support/Wait.h"

namespace vyrtest {

class PlatformWorld {
public:
    ~PlatformWorld() { stop(); }

    // The two servers alone, the look-up naming the platform (for a test of
    // another process). Fatal failure when one does not start: call with
    // ASSERT_NO_FATAL_FAILURE.
    void startServers(sim::SimDataSet data);
    // The servers, and this process pointed at them.
    void start(sim::SimDataSet data);
    // SdkLogin against the look-up service, the main loop run until it reports:
    // its code, 999 when none came.
    int signIn(const std::string& user = "alice", const std::string& password = "secret",
               double seconds = kWaitSeconds);
    void stop();

    std::unique_ptr<sim::PlatformServer> platform;
    sim::LookupServer lookup;

private:
    bool started_ = false, wired_ = false;
};

}  // namespace vyrtest
