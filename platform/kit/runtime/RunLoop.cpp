/*
 * Runs a queue of tasks and a time-ordered map of timers on one thread, while other threads add
 * work under mu_ and wake the loop through cv_. Every pump goes through runOnce, which sleeps if
 * nothing is queued, fires due timers and then runs the tasks that were ready. Callbacks are
 * called with mu_ released, so they can post, schedule or invalidate freely. A timer's fields are
 * guarded by the same mutex, and its place in the map is keyed by fire time and sequence number,
 * so the two must change together.
 */
#include "platform/kit/runtime/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "platform/kit/runtime/Log.h"

namespace kit {

// Completion signal shared by a thread blocked in postAndWait and the queued item. It is finished
// once: with true after the task was run, even if it threw, or with false when shutdown dropped
// it.
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool ran = false;

    void finish(bool didRun) {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
        ran = didRun;
        cv.notify_all();
    }
};

namespace {
// How long one pass of runUntil waits before looking at its predicate again:
// predicates may watch state that worker threads change without posting.
constexpr double kPollSlice = 0.005;
// A runaway repeating timer must not starve the tasks.
constexpr int kMaxTimerFiresPerPass = 10000;
}  // namespace

// ---- Timer ----

void Timer::invalidate() {
    std::lock_guard<std::mutex> lock(loop_.mu_);
    if (!valid_) return;
    valid_ = false;
    // The sequence number makes the key unique, so no other timer due at the same time is erased.
    // A paused timer is not in the map and the erase does nothing.
    loop_.timers_.erase({fireAt_, seq_});
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> lock(loop_.mu_);
    return valid_;
}

double Timer::fireDate() const {
    std::lock_guard<std::mutex> lock(loop_.mu_);
    return fireAt_;
}

void Timer::setFireDate(double loopTime) {
    std::lock_guard<std::mutex> lock(loop_.mu_);
    if (!valid_) return;
    // Erase under the old key before fireAt_ changes, or the stale entry could no longer be found
    // and would still fire.
    loop_.timers_.erase({fireAt_, seq_});
    fireAt_ = loopTime;
    loop_.rescheduleLocked(shared_from_this());
    loop_.cv_.notify_all();
}

void Timer::setFireDateFromNow(double seconds) { setFireDate(loop_.now() + seconds); }

// ---- RunLoop ----

RunLoop::RunLoop() : clock_(std::make_shared<SteadyClock>()) { owner_ = std::this_thread::get_id(); }

RunLoop& RunLoop::main() {
    // Never destroyed: worker threads may still post while the process exits.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

void RunLoop::bindToCurrentThread() {
    std::lock_guard<std::mutex> lock(mu_);
    owner_ = std::this_thread::get_id();
}

bool RunLoop::isLoopThread() const {
    std::lock_guard<std::mutex> lock(mu_);
    return owner_ == std::this_thread::get_id();
}

bool RunLoop::post(Task fn) {
    std::lock_guard<std::mutex> lock(mu_);
    if (shutdown_) return false;
    tasks_.push_back(Item{std::move(fn), nullptr});
    cv_.notify_all();
    return true;
}

bool RunLoop::postAndWait(Task fn) {
    // Queueing from the loop thread would block the only thread able to run the task.
    if (isLoopThread()) {
        fn();
        return true;
    }
    auto waiter = std::make_shared<Waiter>();
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (shutdown_) return false;
        tasks_.push_back(Item{std::move(fn), waiter});
        cv_.notify_all();
    }
    std::unique_lock<std::mutex> lock(waiter->m);
    waiter->cv.wait(lock, [&] { return waiter->finished; });
    return waiter->ran;
}

CancelToken RunLoop::after(double delay, Task fn) {
    auto t = scheduleTimer(std::max(0.0, delay), std::move(fn), false);
    return CancelToken(t);
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, Task fn, bool repeats) {
    // Written as a negation so that a NaN interval is raised as well.
    if (repeats && !(interval >= 0.001)) interval = 0.001;
    std::shared_ptr<Timer> t(new Timer(*this, interval, repeats, std::move(fn)));
    double start = now();
    std::lock_guard<std::mutex> lock(mu_);
    if (shutdown_) {
        t->valid_ = false;
        return t;
    }
    t->fireAt_ = start + interval;
    rescheduleLocked(t);
    cv_.notify_all();
    return t;
}

void RunLoop::rescheduleLocked(const std::shared_ptr<Timer>& t) {
    // A fresh number on every insertion makes timers due at the same moment fire in the order they
    // were scheduled.
    t->seq_ = ++timerSeq_;
    // A paused timer (distant future) stays valid but out of the heap.
    if (std::isfinite(t->fireAt_)) timers_.emplace(std::make_pair(t->fireAt_, t->seq_), t);
}

double RunLoop::nextTimerDue() const {
    return timers_.empty() ? std::numeric_limits<double>::infinity() : timers_.begin()->first.first;
}

int RunLoop::fireDueTimers() {
    int fired = 0;
    while (fired < kMaxTimerFiresPerPass) {
        double t = now();
        std::shared_ptr<Timer> timer;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (timers_.empty() || timers_.begin()->first.first > t) break;
            timer = timers_.begin()->second;
            timers_.erase(timers_.begin());
            if (timer->repeats_) {
                // Missed firings are skipped, as a repeating timer on a busy loop does.
                double next = timer->fireAt_ + timer->interval_;
                // With an interval of 1, a timer due at 10 but reached at 13.5 would next be due
                // at 11, already past, so it is set to 14.5 and fires once rather than four times.
                if (next <= t) next = t + timer->interval_;
                timer->fireAt_ = next;
                rescheduleLocked(timer);
            } else {
                // Cleared before the call, so a one-shot timer already reads as invalid inside its
                // own callback.
                timer->valid_ = false;
            }
        }
        // The local shared pointer keeps the timer alive even if the callback drops the last
        // outside reference.
        timer->fn_();
        ++fired;
    }
    return fired;
}

int RunLoop::runReady() {
    size_t n;
    {
        std::lock_guard<std::mutex> lock(mu_);
        n = tasks_.size();
    }
    int ran = 0;
    // Only what was queued when the pass began: work posted by these tasks waits
    // for the next pass, so a task that re-posts itself cannot starve timers.
    for (size_t i = 0; i < n; ++i) {
        Item item;
        {
            std::lock_guard<std::mutex> lock(mu_);
            // A task of this pass may have called shutdown, which empties the queue below the
            // count taken above.
            if (tasks_.empty()) break;
            item = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            item.fn();
        } catch (...) {
            // Release the waiting thread before the exception leaves the loop, or it would block
            // forever.
            if (item.waiter) item.waiter->finish(true);
            throw;
        }
        if (item.waiter) item.waiter->finish(true);
        ++ran;
    }
    return ran;
}

int RunLoop::runOnce(double maxWait) {
    if (maxWait > 0) {
        std::unique_lock<std::mutex> lock(mu_);
        if (tasks_.empty() && !quit_) {
            double wait = maxWait;
            // Real waiting does not bring a virtual due time closer, so only a real clock shortens
            // the wait to the next timer.
            if (!clock_->isVirtual()) {
                double due = nextTimerDue() - clock_->now();
                wait = std::min(wait, std::max(0.0, due));
            }
            // Wakes for new work, a quit, or the shutdown itself; a loop that is already shut
            // down still sleeps out the wait (nothing can arrive), so a pump never spins.
            const bool wasShutDown = shutdown_;
            if (wait > 0) {
                cv_.wait_for(lock, std::chrono::duration<double>(wait),
                             [&] { return !tasks_.empty() || quit_ || shutdown_ != wasShutDown; });
            }
        }
    }
    int n = fireDueTimers();
    n += runReady();
    return n;
}

bool RunLoop::takeQuit() {
    std::lock_guard<std::mutex> lock(mu_);
    const bool q = quit_;
    quit_ = false;
    return q;
}

void RunLoop::runFor(double seconds) {
    auto virt = std::dynamic_pointer_cast<VirtualClock>(clock());
    if (virt) {
        double end = virt->now() + seconds;
        runOnce(0);
        if (takeQuit()) return;
        for (;;) {
            double next;
            {
                std::lock_guard<std::mutex> lock(mu_);
                next = nextTimerDue();
            }
            // Steps from one due time to the next. From 0 with a timer repeating every second, 2.5
            // seconds stops at 1 and 2, then moves to 2.5.
            if (next > end) break;
            // An overdue timer must not move the clock backwards.
            if (next > virt->now()) virt->set(next);
            runOnce(0);
            if (takeQuit()) return;
        }
        if (virt->now() < end) virt->set(end);
        runOnce(0);
        takeQuit();
        return;
    }
    double end = now() + seconds;
    for (;;) {
        if (takeQuit()) return;
        double left = end - now();
        if (left <= 0) break;
        // Sleeps are capped at 50 ms, after which the remaining time is worked out again.
        runOnce(std::min(left, 0.05));
    }
    runOnce(0);
    takeQuit();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!pred()) {
        // A quit ends the wait early, but the predicate is asked once more because the last pass
        // may have satisfied it.
        if (takeQuit()) return pred();
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        runOnce(kPollSlice);
    }
    return true;
}

void RunLoop::run() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A quit asked before run() is discarded here, unlike in runFor and runUntil, which honour
        // it.
        quit_ = false;
    }
    for (;;) {
        if (takeQuit()) break;
        if (isShutdown()) break;
        runOnce(0.05);
    }
}

void RunLoop::quit() {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
    cv_.notify_all();
}

void RunLoop::shutdown() {
    // Declared outside the lock so that the dropped callbacks, and whatever they captured, are
    // destroyed after mu_ is released. A captured object's destructor can then call the loop
    // without deadlocking.
    std::deque<Item> dropped;
    std::multimap<std::pair<double, uint64_t>, std::shared_ptr<Timer>> timers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        shutdown_ = true;
        dropped.swap(tasks_);
        timers.swap(timers_);
        for (auto& [k, t] : timers) t->valid_ = false;
        cv_.notify_all();
    }
    for (auto& item : dropped)
        if (item.waiter) item.waiter->finish(false);
}

bool RunLoop::isShutdown() const {
    std::lock_guard<std::mutex> lock(mu_);
    return shutdown_;
}

void RunLoop::reset() {
    shutdown();
    std::lock_guard<std::mutex> lock(mu_);
    shutdown_ = false;
    quit_ = false;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<SteadyClock>();
    std::lock_guard<std::mutex> lock(mu_);
    // Keep each timer's remaining time across the swap.
    double oldNow = clock_->now();
    // Both clocks are read directly, since now() would lock mu_ a second time.
    double newNow = clock->now();
    std::vector<std::shared_ptr<Timer>> all;
    for (auto& [k, t] : timers_) all.push_back(t);
    timers_.clear();
    clock_ = std::move(clock);
    for (auto& t : all) {
        // A timer due at 103 when the old clock reads 100 has 3 seconds left, so on a new clock
        // reading 0 it becomes due at 3.
        t->fireAt_ = newNow + (t->fireAt_ - oldNow);
        rescheduleLocked(t);
    }
    cv_.notify_all();
}

std::shared_ptr<Clock> RunLoop::clock() const {
    std::lock_guard<std::mutex> lock(mu_);
    return clock_;
}

double RunLoop::now() const { return clock()->now(); }

void RunLoop::advance(double seconds) { runFor(seconds); }

size_t RunLoop::pendingTasks() const {
    std::lock_guard<std::mutex> lock(mu_);
    return tasks_.size();
}

size_t RunLoop::activeTimers() const {
    std::lock_guard<std::mutex> lock(mu_);
    return timers_.size();
}

}  // namespace kit
