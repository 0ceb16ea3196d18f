#include "VyrSDK/VyrService/Internal/CVyrThread.h"

namespace {
struct RunArgs {
    CVyrThread* thread;
    uint64_t generation;
};
}  // namespace

CVyrThread::CVyrThread(Callback callback, void* userData) : m_callback(callback), m_userData(userData) {}

CVyrThread::~CVyrThread() { Join(); }

void* CVyrThread::Trampoline(void* arg) {
    RunArgs args = *static_cast<RunArgs*>(arg);
    delete static_cast<RunArgs*>(arg);
    CVyrThread* t = args.thread;
    void* r = t->m_callback(t->m_userData);
    // A newer run may have started meanwhile (this one was detached); only the
    // latest run reports its end.
    uint64_t expected = args.generation;
    if (t->m_nGeneration.load() == expected) t->m_bRunning.store(false);
    return r;
}

int CVyrThread::Start() {
    // Reap the previous run: join it when it has ended, otherwise detach it so
    // that starting never waits (a log-in thread may still be handing its
    // result to the main thread, which is the caller here).
    if (m_bJoinable) {
        if (m_bRunning.load()) {
            pthread_detach(m_thread);
        } else {
            pthread_join(m_thread, nullptr);
        }
        m_bJoinable = false;
    }
    uint64_t gen = m_nGeneration.fetch_add(1) + 1;
    m_bRunning.store(true);
    auto* args = new RunArgs{this, gen};
    m_nError = pthread_create(&m_thread, nullptr, &CVyrThread::Trampoline, args);
    m_bJoinable = (m_nError == 0);
    if (!m_bJoinable) {
        delete args;
        m_bRunning.store(false);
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
