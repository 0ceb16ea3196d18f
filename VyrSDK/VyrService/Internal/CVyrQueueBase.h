#pragma once
// A fixed ring of `size` records that copies frames in and out, so producer and
// consumer never share a buffer. It holds at most size - 1 records: full is
// (rear + 1) % size == head, empty is head == rear.
//
// Locking: the outer mutex serialises every operation that copies a record in
// or out (and Clear); the index mutex guards the index updates. Always outer
// first, then index. QLength and QSize may be read without a lock (the value
// may be a frame stale). No foreign code runs under either mutex.

#include <atomic>
#include <cstdint>
#include <memory>

#include "VyrSDK/VyrService/Internal/VyrMutex.h"

template <class T>
class CVyrQueueBase {
public:
    static constexpr int32_t kDefaultSize = 300;

    // n < 1 gives the default 300 slots.
    explicit CVyrQueueBase(int32_t n)
        : m_nSize(n < 1 ? kDefaultSize : n), m_pSlots(std::make_unique<T[]>(static_cast<size_t>(m_nSize))) {}
    virtual ~CVyrQueueBase() { Clear(); }
    CVyrQueueBase(const CVyrQueueBase&) = delete;
    CVyrQueueBase& operator=(const CVyrQueueBase&) = delete;

    // Empties the queue; the records left in the slots are overwritten by later pushes.
    virtual void Clear() {
        VyrMutex::Guard outer(m_outerMutex);
        VyrMutex::Guard index(m_indexMutex);
        m_nHead = 0;
        m_nRear = 0;
        m_nLength.store(0);
    }

    // Appends a copy; nothing when full.
    virtual void PushData(const T& record) {
        VyrMutex::Guard outer(m_outerMutex);
        if (QFull()) return;
        QInsert();
        *QGetRear() = record;
    }

    // Takes the oldest record, or an empty one when there is none. Never waits.
    virtual T Pop() {
        VyrMutex::Guard outer(m_outerMutex);
        T result;
        if (QEmpty()) return result;
        if (T* head = QGetHead()) {
            result = *head;
            QDelete();
        }
        return result;
    }

    // Takes the oldest record into `record`; false (record untouched) when empty.
    virtual bool PopTo(T& record) {
        VyrMutex::Guard outer(m_outerMutex);
        if (QEmpty()) return false;
        T* head = QGetHead();
        if (!head) return false;
        record = *head;
        QDelete();
        return true;
    }

    bool QFull() const { return (m_nRear + 1) % m_nSize == m_nHead; }
    bool QEmpty() const { return m_nHead == m_nRear; }
    void QInsert() {
        VyrMutex::Guard index(m_indexMutex);
        m_nLength.fetch_add(1);
        m_nRear = (m_nRear + 1) % m_nSize;
    }
    void QDelete() {
        VyrMutex::Guard index(m_indexMutex);
        m_nLength.fetch_sub(1);
        m_nHead = (m_nHead + 1) % m_nSize;
    }
    // The slot the last QInsert opened; null when length == size.
    T* QGetRear() {
        if (m_nLength.load() == m_nSize) return nullptr;
        return &m_pSlots[static_cast<size_t>((m_nRear + m_nSize - 1) % m_nSize)];
    }
    // The oldest slot; null when the queue is empty.
    T* QGetHead() {
        if (m_nLength.load() < 1) return nullptr;
        return &m_pSlots[static_cast<size_t>(m_nHead)];
    }
    int32_t QSize() const { return m_nSize; }
    int32_t QLength() const { return m_nLength.load(); }

protected:
    const int32_t m_nSize;
    std::unique_ptr<T[]> m_pSlots;
    int32_t m_nHead = 0;  // guarded by the outer mutex (written also under the index mutex)
    int32_t m_nRear = 0;
    std::atomic<int32_t> m_nLength{0};
    VyrMutex m_indexMutex;
    VyrMutex m_outerMutex;
};
