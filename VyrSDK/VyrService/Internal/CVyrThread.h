#pragma once
// One worker-thread slot: a callback and its argument, started on a new POSIX
// thread each time Start is called. Starting again reaps the previous run: a
// finished thread is joined, one still running is detached (Start never waits).
// Join and destruction wait for the thread started last, so never call them
// from a thread that the slot's thread waits for (the main thread, typically).
// The callback must not touch the slot after a newer run may have started. A
// run itself never touches the slot: what it reports at its end lives in a
// state it shares with the slot, so a detached run may outlive the slot.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

class CVyrThread {
public:
    using Callback = void* (*)(void* userData);

    CVyrThread(Callback callback, void* userData);
    ~CVyrThread();
    CVyrThread(const CVyrThread&) = delete;
    CVyrThread& operator=(const CVyrThread&) = delete;

    // Runs the callback once on a new thread. Returns the creation result (0 = ok).
    int Start();
    // Waits for the thread started last (no-op when none is pending).
    void Join();
    // True while the thread started last has not finished its callback.
    bool IsRunning() const { return m_state->running.load(); }

    Callback callback() const { return m_callback; }
    void* userData() const { return m_userData; }
    int error() const { return m_nError; }

private:
    struct State {
        std::atomic<bool> running{false};
        std::atomic<uint64_t> generation{0};
    };
    static void* Trampoline(void* args);

    Callback m_callback;
    void* m_userData;
    pthread_t m_thread{};
    bool m_bJoinable = false;
    int m_nError = 0;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
