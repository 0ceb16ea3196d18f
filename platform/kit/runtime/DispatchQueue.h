#pragma once
// Dispatch queues. The main queue runs on the main loop (and its `after` uses
// the loop's clock); global, serial and concurrent queues run on worker threads
// and keep real time. A serial queue runs one task at a time in submission
// order; a concurrent queue runs up to its width at once.
//
// sync() onto the serial queue the caller is already running on would deadlock:
// it throws std::logic_error instead. sync() onto the main queue from the main
// thread likewise. drain() (tests) waits until the queue has nothing queued,
// running or scheduled.

#include <functional>
#include <mutex>
#include <memory>
#include <string>

namespace kit {

class DispatchQueue {
public:
    using Task = std::function<void()>;
    virtual ~DispatchQueue() = default;

    virtual void async(Task fn) = 0;
    virtual void sync(Task fn) = 0;
    virtual void after(double seconds, Task fn) = 0;
    virtual void drain() = 0;
    virtual const std::string& label() const = 0;
    // True when the calling thread is currently running a task of this queue.
    virtual bool isCurrent() const = 0;
};

enum class QueuePriority { High, Default, Low, Background };

DispatchQueue& mainQueue();
DispatchQueue& globalQueue(QueuePriority priority = QueuePriority::Default);
std::shared_ptr<DispatchQueue> makeSerialQueue(const std::string& label);
std::shared_ptr<DispatchQueue> makeConcurrentQueue(const std::string& label, unsigned width = 0);

// Runs fn exactly once per flag, even under racing threads (dispatch_once).
struct OnceFlag {
    std::once_flag flag;
};
template <class F>
void callOnce(OnceFlag& once, F&& fn) {
    std::call_once(once.flag, std::forward<F>(fn));
}

}  // namespace kit
