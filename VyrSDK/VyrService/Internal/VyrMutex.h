#pragma once
// A plain POSIX mutex (default attributes, not recursive) with Lock/Unlock,
// and a scope guard for it. Not copied.

#include <pthread.h>

class VyrMutex {
public:
    VyrMutex() { pthread_mutex_init(&m_mutex, nullptr); }
    ~VyrMutex() { pthread_mutex_destroy(&m_mutex); }
    VyrMutex(const VyrMutex&) = delete;
    VyrMutex& operator=(const VyrMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_mutex); }
    void Unlock() { pthread_mutex_unlock(&m_mutex); }

    class Guard {
    public:
        explicit Guard(VyrMutex& m) : m_m(m) { m_m.Lock(); }
        ~Guard() { m_m.Unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        VyrMutex& m_m;
    };

private:
    pthread_mutex_t m_mutex;
};
