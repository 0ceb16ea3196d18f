#pragma once
// The main loop. One thread (the one that called bindToCurrentThread, by default
// the first to touch RunLoop::main()) runs every screen, notification, timer and
// delayed call. Other threads hand work to it with post (asynchronous) or
// postAndWait (blocks until the main thread ran it; inline when already on the
// main thread). Both go into one FIFO queue, so a picture posted before a stop
// report is always run first.
//
// Rules: the main thread never waits for a worker; never hold a lock across
// postAndWait; tests pump the loop (runUntil) instead of sleeping. shutdown()
// refuses new work and releases every waiter, so worker threads cannot hang at
// exit. Nested pumping from inside a task is not supported.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kit/runtime/Clock.h"

namespace kit {

class RunLoop;
struct Waiter;

// A timer on the main loop. Repeating timers fire every interval until
// invalidated; setFireDate moves the next firing (pause() is NSTimer's
// "distant future", resume with setFireDateFromNow).
class Timer : public std::enable_shared_from_this<Timer> {
public:
    static constexpr double kDistantFuture = std::numeric_limits<double>::infinity();

    void invalidate();
    bool isValid() const;
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    double fireDate() const;  // on the loop's clock
    void setFireDate(double loopTime);
    void setFireDateFromNow(double seconds);
    void pause() { setFireDate(kDistantFuture); }

private:
    friend class RunLoop;
    Timer(RunLoop& loop, double interval, bool repeats, std::function<void()> fn)
        : loop_(loop), interval_(interval), repeats_(repeats), fn_(std::move(fn)) {}
    RunLoop& loop_;
    double interval_;
    bool repeats_;
    std::function<void()> fn_;
    // Guarded by the loop's mutex.
    double fireAt_ = 0;
    bool valid_ = true;
    uint64_t seq_ = 0;
};

// Cancels a delayed call; cancelling after it ran (or twice) is harmless.
class CancelToken {
public:
    CancelToken() = default;
    void cancel() const {
        if (auto t = timer_.lock()) t->invalidate();
    }
    bool pending() const {
        auto t = timer_.lock();
        return t && t->isValid();
    }

private:
    friend class RunLoop;
    explicit CancelToken(std::weak_ptr<Timer> t) : timer_(std::move(t)) {}
    std::weak_ptr<Timer> timer_;
};

class RunLoop {
public:
    using Task = std::function<void()>;

    static RunLoop& main();

    // Makes the calling thread the loop's thread (tests and main() call it first).
    void bindToCurrentThread();
    bool isLoopThread() const;
    static bool isMainThread() { return main().isLoopThread(); }

    // Asynchronous, thread-safe. Returns false (and drops fn) after shutdown.
    bool post(Task fn);
    // Runs fn on the loop thread and waits for it. Inline on the loop thread.
    // Returns false when the loop shut down before running it.
    bool postAndWait(Task fn);

    // A one-shot call after delay seconds on the loop's clock.
    CancelToken after(double delay, Task fn);
    // A timer that first fires after `interval`; repeating ones keep firing every
    // interval (an interval under 1 ms is raised to 1 ms) until invalidated.
    std::shared_ptr<Timer> scheduleTimer(double interval, Task fn, bool repeats = true);

    // Runs every task ready now and every due timer, waiting at most maxWait
    // seconds (real time) for something to arrive. Returns how many ran.
    int runOnce(double maxWait = 0);
    // Pumps for `seconds` on the loop's clock. With a virtual clock this
    // fast-forwards through due timers instead of waiting.
    void runFor(double seconds);
    // Pumps until pred() holds or timeoutSeconds of real time pass. With a
    // virtual clock, timers due by the virtual time keep firing but the clock is
    // not advanced. Returns pred()'s final answer.
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds = 10);
    // run() pumps until quit().
    void run();
    // Ends the pump in progress (run, runFor, runUntil), which returns as soon as the
    // task that asked is done; one asked outside a pump ends the next runFor or
    // runUntil at once. The request is used up by the pump it ends, so later pumps
    // wait for work as usual. Pumps sleep between tasks; none spins.
    void quit();

    // Refuses new work, discards what is queued and releases every waiter.
    void shutdown();
    bool isShutdown() const;
    // Tests: reopen after shutdown, dropping timers and tasks.
    void reset();

    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;
    double now() const;
    // Convenience for tests: advance the virtual clock (if any) and run what fell due.
    void advance(double seconds);

    size_t pendingTasks() const;
    size_t activeTimers() const;

private:
    friend class Timer;
    RunLoop();
    struct Item {
        Task fn;
        std::shared_ptr<Waiter> waiter;
    };
    int runReady();
    int fireDueTimers();
    // Whether quit() was asked since the last pump ended, clearing the request.
    bool takeQuit();
    double nextTimerDue() const;  // requires mu_
    void rescheduleLocked(const std::shared_ptr<Timer>& t);

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Item> tasks_;
    std::multimap<std::pair<double, uint64_t>, std::shared_ptr<Timer>> timers_;
    uint64_t timerSeq_ = 0;
    std::thread::id owner_;
    bool shutdown_ = false;
    bool quit_ = false;
    std::shared_ptr<Clock> clock_;
};

// Shorthand for the main loop.
inline RunLoop& mainLoop() { return RunLoop::main(); }

}  // namespace kit
