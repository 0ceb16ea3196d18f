#include "VyrSDK/VyrService/Internal/CVyrThread.h"

namespace {
struct RunArgs {
    CVyrThread::Callback callback;
    void* userData;
    std::shared_ptr<void> keep;  // the slot's shared state
    std::atomic<bool>* running;
    std::atomic<uint64_t>* generation;
    uint64_t mine;
};
}  // namespace

CVyrThread::CVyrThread(Callback callback, void* userData) : m_callback(callback), m_userData(userData) {}

CVyrThread::~CVyrThread() { Join(); }

void* CVyrThread::Trampoline(void* arg) {
    RunArgs args = std::move(*static_cast<RunArgs*>(arg));
    delete static_cast<RunArgs*>(arg);
    void* r = args.callback(args.userData);
    // A newer run may have started meanwhile (this one was detached); only the
    // latest run reports its end.
    if (args.generation->load() == args.mine) args.running->store(false);
    return r;
}

int CVyrThread::Start() {
    // Reap the previous run: join it when it has ended, otherwise detach it so
    // that starting never waits (a log-in thread may still be handing its
    // result to the main thread, which is the caller here).
    if (m_bJoinable) {
        if (m_state->running.load()) {
            pthread_detach(m_thread);
        } else {
            pthread_join(m_thread, nullptr);
        }
        m_bJoinable = false;
    }
    uint64_t gen = m_state->generation.fetch_add(1) + 1;
    m_state->running.store(true);
    auto* args = new RunArgs{m_callback, m_userData, m_state, &m_state->running, &m_state->generation, gen};
    m_nError = pthread_create(&m_thread, nullptr, &CVyrThread::Trampoline, args);
    m_bJoinable = (m_nError == 0);
    if (!m_bJoinable) {
        delete args;
        m_state->running.store(false);
    }
    return m_nError;
}

void CVyrThread::Join() {
    if (!m_bJoinable) return;
    if (pthread_equal(m_thread, pthread_self())) {
        // A thread cannot join itself; let it go when it ends.
        pthread_detach(m_thread);
    } else {
        pthread_join(m_thread, nullptr);
    }
    m_bJoinable = false;
}
