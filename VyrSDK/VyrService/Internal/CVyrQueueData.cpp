/*
 * Frames move through the ring under the outer mutex, while arrivals are signalled through a
 * separate wait mutex and wake-up counter. Push releases the first before taking the second, and
 * WaitForFrame reads only the atomic length, so the two are never held together. A true from
 * WaitForFrame reserves nothing; Pop or PopInto takes the frame afterwards.
 */
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"

#include <chrono>

CVyrQueueData::~CVyrQueueData() { WakeWaiters(); }

SVyrData CVyrQueueData::Pop() {
    VyrMutex::Guard outer(m_outerMutex);
    SVyrData result;
    if (QEmpty()) return result;
    SVyrData* head = QGetHead();
    if (!head || head->m_data.empty()) return result;
    result = *head;
    QDelete();
    return result;
}

bool CVyrQueueData::PopInto(SVyrData& frame) {
    VyrMutex::Guard outer(m_outerMutex);
    // Emptied before the swap, so the slot gets back a cleared buffer whose capacity a later Push
    // can reuse.
    frame.m_data.clear();
    SVyrData* head = QEmpty() ? nullptr : QGetHead();
    if (!head || head->m_data.empty()) return false;
    frame.m_data.swap(head->m_data);
    frame.m_liveHeader = head->m_liveHeader;
    frame.m_historyHeader = head->m_historyHeader;
    frame.m_nIsHistory = head->m_nIsHistory;
    QDelete();
    return true;
}

void CVyrQueueData::Push(const uint8_t* data, int32_t len, const FrameHeader* liveHeader,
                         const FrameHeader* historyHeader, int32_t isHistory) {
    if (!data || len <= 0) return;
    {
        VyrMutex::Guard outer(m_outerMutex);
        if (QFull()) return;
        // Rear advances first and QGetRear looks one slot back: from rear 299 of 300 it becomes 0,
        // and the slot is (0 + 299) % 300 = 299.
        QInsert();
        SVyrData* slot = QGetRear();
        if (!slot) return;
        // assign() reuses the slot's storage once the stream has warmed up.
        slot->m_data.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
        slot->m_liveHeader = liveHeader ? *liveHeader : FrameHeader{};
        slot->m_historyHeader = historyHeader ? *historyHeader : FrameHeader{};
        slot->m_nIsHistory = isHistory;
    }
    // Taking the wait mutex orders this wake-up after a waiter's emptiness
    // check, so the waiter cannot miss it.
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        ++m_nWakeups;
    }
    m_waitCond.notify_one();
}

bool CVyrQueueData::WaitForFrame(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_waitMutex);
    uint64_t seen = m_nWakeups;
    if (QLength() > 0) return true;
    // Tests the counter, not the length, so WakeWaiters can end the wait with nothing queued,
    // while a spurious wake-up keeps waiting.
    m_waitCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nWakeups != seen; });
    return QLength() > 0;
}

void CVyrQueueData::WakeWaiters() {
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        ++m_nWakeups;
    }
    m_waitCond.notify_all();
}
