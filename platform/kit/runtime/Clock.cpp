/*
 * Reads the standard steady clock as seconds in a double.
 */
#include "platform/kit/runtime/Clock.h"

namespace kit {

double SteadyClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace kit
