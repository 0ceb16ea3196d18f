/*
 * Runs tasks on the main loop or on worker threads behind one queue interface. The main queue
 * forwards to RunLoop::main(). A WorkerQueue puts tasks into a shared WorkerState, whose threads
 * start on demand up to a width and take tasks in order; width 1 makes the queue serial. Delayed
 * tasks wait in the single AfterScheduler thread, which moves them into the worker's queue when
 * due. A thread-local list of running queues lets sync() and drain() detect calls from a queue's
 * own tasks.
 */
#include "platform/kit/runtime/DispatchQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/kit/runtime/RunLoop.h"

namespace kit {
namespace {

// Queues the calling thread is running a task of, innermost last.
thread_local std::vector<const DispatchQueue*> tlsCurrent;

// Marks a queue as current for the life of the scope, so the mark also goes away when a task
// throws.
struct CurrentScope {
    explicit CurrentScope(const DispatchQueue* q) { tlsCurrent.push_back(q); }
    ~CurrentScope() { tlsCurrent.pop_back(); }
};

bool runningOn(const DispatchQueue* q) {
    return std::find(tlsCurrent.begin(), tlsCurrent.end(), q) != tlsCurrent.end();
}

class MainDispatchQueue final : public DispatchQueue {
public:
    void async(Task fn) override { RunLoop::main().post(std::move(fn)); }
    void sync(Task fn) override {
        // The main thread would wait for a task that only it can run.
        if (RunLoop::isMainThread()) throw std::logic_error("sync onto the main queue from the main thread deadlocks");
        RunLoop::main().postAndWait(std::move(fn));
    }
    void after(double seconds, Task fn) override { RunLoop::main().after(seconds, std::move(fn)); }
    void drain() override {
        if (!RunLoop::isMainThread()) throw std::logic_error("the main queue is drained by the main thread");
        RunLoop::main().runUntil([] { return RunLoop::main().pendingTasks() == 0; }, 60);
    }
    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return RunLoop::isMainThread(); }

private:
    std::string label_ = "com.tarnix.main";
};

// One thread that hands delayed work to worker queues when it falls due (real time).
class AfterScheduler {
public:
    static AfterScheduler& instance() {
        static AfterScheduler* s = new AfterScheduler();  // lives until exit; its thread is detached
        return *s;
    }
    // Negative delays count as zero. The work is not run here, even when it is already due.
    void schedule(double seconds, std::function<void()> fire) {
        auto when = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(std::max(0.0, seconds)));
        std::lock_guard<std::mutex> lock(mu_);
        // The sequence number keeps keys unique and runs items with the same due time in the order
        // they were scheduled.
        items_.emplace(std::make_pair(when, ++seq_), std::move(fire));
        cv_.notify_all();
    }

private:
    AfterScheduler() {
        std::thread([this] { loop(); }).detach();
    }
    void loop() {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            if (items_.empty()) {
                cv_.wait(lock);
                continue;
            }
            auto first = items_.begin();
            if (first->first.first > std::chrono::steady_clock::now()) {
                // A new item wakes this wait too, and the loop then picks the first item again, so
                // an earlier one is not held up by a later one.
                cv_.wait_until(lock, first->first.first);
                continue;
            }
            auto fire = std::move(first->second);
            items_.erase(first);
            // fire() runs unlocked because it takes a queue's own mutex, and so that other threads
            // can schedule meanwhile.
            lock.unlock();
            fire();
            lock.lock();
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::pair<std::chrono::steady_clock::time_point, uint64_t>, std::function<void()>> items_;
    uint64_t seq_ = 0;
};

// The worker threads share this state with the queue object, so a queue whose
// last reference goes away inside one of its own tasks can be destroyed while
// that thread finishes the task.
struct WorkerState {
    // Used only as an identity to compare, not dereferenced, since the queue object may be gone
    // while a worker finishes.
    const DispatchQueue* owner;
    unsigned width;
    std::mutex mu;
    std::condition_variable cv;
    std::condition_variable idleCv;
    std::deque<DispatchQueue::Task> tasks;
    std::vector<std::thread> threads;
    // Workers waiting on cv; while there is one, a new task wakes it instead of starting a thread.
    unsigned idle = 0;
    // Tasks taken off the deque but not finished; an empty deque alone does not mean the queue is
    // at rest.
    unsigned running = 0;
    // Delayed tasks not yet handed over by the scheduler; drain() waits for these as well.
    unsigned pendingAfters = 0;
    bool stop = false;

    // Requires mu.
    void enqueueLocked(const std::shared_ptr<WorkerState>& self, DispatchQueue::Task fn) {
        tasks.push_back(std::move(fn));
        if (idle > 0)
            cv.notify_one();
        else if (threads.size() < width)
            threads.emplace_back([self] { work(self); });
    }

    // Requires mu, as enqueueLocked() may be adding to threads.
    bool onOwnThread() const {
        for (auto& t : threads)
            if (t.get_id() == std::this_thread::get_id()) return true;
        return false;
    }

    static void work(std::shared_ptr<WorkerState> s) {
        std::unique_lock<std::mutex> lock(s->mu);
        for (;;) {
            // Stop alone does not end a worker: tasks still queued are run first.
            if (s->stop && s->tasks.empty()) return;
            if (s->tasks.empty()) {
                ++s->idle;
                s->cv.wait(lock, [&] { return s->stop || !s->tasks.empty(); });
                --s->idle;
                continue;
            }
            DispatchQueue::Task fn = std::move(s->tasks.front());
            s->tasks.pop_front();
            ++s->running;
            lock.unlock();
            {
                // The mutex is free in this block, so a task may queue more work here, or drop the
                // last reference to the queue and run its destructor.
                CurrentScope scope(s->owner);
                fn();
                fn = nullptr;  // release captures before reporting idle
            }
            lock.lock();
            --s->running;
            if (s->tasks.empty() && s->running == 0) s->idleCv.notify_all();
        }
    }
};

class WorkerQueue final : public DispatchQueue {
public:
    WorkerQueue(std::string label, unsigned width) : label_(std::move(label)), s_(std::make_shared<WorkerState>()) {
        s_->owner = this;
        s_->width = std::max(1u, width);
    }

    // Workers can outlive this call only when it runs on one of them; otherwise it returns after
    // every worker has ended.
    ~WorkerQueue() override {
        std::vector<std::thread> threads;
        {
            // One of our own tasks must not wait for the deque to empty, because on a serial queue
            // nobody else could empty it. The workers still run what is left after stop is set.
            std::unique_lock<std::mutex> lock(s_->mu);
            // Queued work still runs: whoever queued it relies on it.
            if (!s_->onOwnThread()) s_->idleCv.wait(lock, [&] { return s_->tasks.empty(); });
            s_->stop = true;
            s_->cv.notify_all();
            // The threads are taken out so that they can be joined without mu, which they need in
            // order to finish.
            threads.swap(s_->threads);
        }
        for (auto& t : threads) {
            if (t.get_id() == std::this_thread::get_id())
                t.detach();  // the last reference went away inside one of our own tasks
            else
                t.join();
        }
    }

    void async(Task fn) override {
        std::lock_guard<std::mutex> lock(s_->mu);
        s_->enqueueLocked(s_, std::move(fn));
    }

    void sync(Task fn) override {
        if (runningOn(this)) {
            // With width 1 the only worker is busy with the calling task, so waiting for another
            // would never end.
            if (s_->width == 1) throw std::logic_error("sync onto serial queue '" + label_ + "' from itself deadlocks");
            fn();  // a concurrent queue can run it right here
            return;
        }
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
        // Capturing locals by reference works because the caller stays blocked below until done is
        // set.
        async([&] {
            try {
                fn();
            } catch (...) {
                // Carries the exception over to the caller, where it is thrown again.
                error = std::current_exception();
            }
            // Notifying with m held keeps the waiter from returning, and destroying cv, before
            // notify_all() is through.
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
        if (error) std::rethrow_exception(error);
    }

    void after(double seconds, Task fn) override {
        {
            std::lock_guard<std::mutex> lock(s_->mu);
            // Counted before scheduling, so a drain() that follows sees the delayed task even if
            // its delay is long.
            ++s_->pendingAfters;
        }
        // Delayed work holds the workers' state, not the queue: once the queue is
        // gone (its workers joined) the work is dropped, so it never runs after
        // the owner that went with the queue.
        AfterScheduler::instance().schedule(seconds, [s = s_, fn = std::move(fn)]() mutable {
            std::lock_guard<std::mutex> lock(s->mu);
            // The count drops and the task enters the deque under one lock, so drain() cannot find
            // the queue empty in between.
            --s->pendingAfters;
            if (s->stop) {
                s->idleCv.notify_all();
                return;
            }
            s->enqueueLocked(s, std::move(fn));
        });
    }

    void drain() override {
        // The calling task itself counts as running, so the wait could not end.
        if (runningOn(this)) throw std::logic_error("queue '" + label_ + "' cannot drain itself");
        std::unique_lock<std::mutex> lock(s_->mu);
        s_->idleCv.wait(lock, [&] { return s_->tasks.empty() && s_->running == 0 && s_->pendingAfters == 0; });
    }

    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return runningOn(this); }

private:
    std::string label_;
    std::shared_ptr<WorkerState> s_;
};

// hardware_concurrency() may return 0 when the number is unknown; the floor of 4 covers that.
unsigned defaultWidth() { return std::max(4u, std::thread::hardware_concurrency()); }

}  // namespace

DispatchQueue& mainQueue() {
    static MainDispatchQueue* q = new MainDispatchQueue();
    return *q;
}

DispatchQueue& globalQueue(QueuePriority priority) {
    // Never destroyed: tasks may still be queued at exit.
    static std::shared_ptr<WorkerQueue>* queues = new std::shared_ptr<WorkerQueue>[4]{
        std::make_shared<WorkerQueue>("com.tarnix.global.high", defaultWidth()),
        std::make_shared<WorkerQueue>("com.tarnix.global.default", defaultWidth()),
        std::make_shared<WorkerQueue>("com.tarnix.global.low", defaultWidth()),
        std::make_shared<WorkerQueue>("com.tarnix.global.background", defaultWidth()),
    };
    // The priority's numeric value is the index, so the array order above must match the enum and
    // its values must stay within 0 to 3.
    return *queues[static_cast<int>(priority)];
}

std::shared_ptr<DispatchQueue> makeSerialQueue(const std::string& label) {
    return std::make_shared<WorkerQueue>(label, 1);
}

std::shared_ptr<DispatchQueue> makeConcurrentQueue(const std::string& label, unsigned width) {
    // A width of 0 asks for the default width.
    return std::make_shared<WorkerQueue>(label, width ? width : defaultWidth());
}

}  // namespace kit
