#pragma once
// A value a callback holds, which notes where each of its copies ends. Code
// that takes a callback from the main thread and runs it there must let every
// copy go on the main thread too: what a callback holds may be the last
// reference to a screen, which must not end on a worker thread.

#include <atomic>
#include <memory>

#include "platform/kit/runtime/RunLoop.h"

namespace vyrtest {

class EndTrace {
public:
    EndTrace() : counts_(std::make_shared<Counts>()) { ++counts_->alive; }
    EndTrace(const EndTrace& other) : counts_(other.counts_) { ++counts_->alive; }
    // A moved-from trace is no copy any more: it notes nothing when it ends.
    EndTrace(EndTrace&& other) noexcept : counts_(std::move(other.counts_)) {}
    EndTrace& operator=(const EndTrace&) = delete;
    ~EndTrace() {
        if (!counts_) return;
        if (!kit::RunLoop::isMainThread()) ++counts_->endedOffMain;
        --counts_->alive;
    }

    // Copies not yet ended, this one included.
    int alive() const { return counts_->alive.load(); }
    int endedOffMain() const { return counts_->endedOffMain.load(); }

private:
    struct Counts {
        std::atomic<int> alive{0};
        std::atomic<int> endedOffMain{0};
    };
    std::shared_ptr<Counts> counts_;
};

}  // namespace vyrtest
