#pragma once
// The main loop's clock. Timers and delayed calls on the main loop are measured
// against it, so a test can swap in a VirtualClock and advance it instead of
// sleeping. Worker threads and dispatch queues always use real time.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace kit {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences mean anything.
    virtual double now() const = 0;
    virtual bool isVirtual() const { return false; }
};

class SteadyClock final : public Clock {
public:
    double now() const override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 1000.0) : now_(start) {}
    double now() const override { return now_.load(); }
    bool isVirtual() const override { return true; }
    void advance(double seconds) { now_.store(now_.load() + seconds); }
    void set(double t) { now_.store(t); }

private:
    std::atomic<double> now_;
};

}  // namespace kit
