#include "tests/support/Wait.h"

#include <memory>

#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/RunLoop.h"

namespace vyrtest {

bool waitUntil(const std::function<bool()>& pred, double seconds) { return kit::RunLoop::main().runUntil(pred, seconds); }

bool drainMain(double seconds) {
    // Shared: a block that runs after the wait gave up finds it still there.
    auto ran = std::make_shared<bool>(false);
    kit::mainQueue().async([ran] { *ran = true; });
    return waitUntil([&] { return *ran; }, seconds);
}

}  // namespace vyrtest
