#pragma once
// The frame queue of live video: 300 slots of SVyrData (at most 299 frames).
// The relay receiver's thread pushes each video frame; the decoder's thread
// pops them in arrival order; the stop thread clears it after both have ended.
//
// Besides the ring, the queue lets the consumer sleep until a frame arrives
// (WaitForFrame), so an idle decoder neither spins nor adds a polling delay
// to every picture.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "VyrSDK/VyrService/Internal/CVyrQueueBase.h"
#include "VyrSDK/VyrService/Internal/FrameHeader.h"
#include "VyrSDK/VyrService/Internal/SVyrData.h"

class CVyrQueueData : public CVyrQueueBase<SVyrData> {
public:
    CVyrQueueData() : CVyrQueueBase<SVyrData>(kDefaultSize) {}
    ~CVyrQueueData() override;

    // Takes the oldest frame when its payload is not empty; otherwise an empty record.
    SVyrData Pop() override;
    // The same into `frame`, whose payload buffer changes places with the slot's instead of
    // being copied, so that once the stream has warmed up neither this nor Push allocates;
    // false (frame's payload empty) when there is none.
    bool PopInto(SVyrData& frame);
    // Copies len bytes and both 28-byte headers into the next slot. Nothing for
    // null data or len <= 0; a full queue drops the frame silently.
    void Push(const uint8_t* data, int32_t len, const FrameHeader* liveHeader, const FrameHeader* historyHeader,
              int32_t isHistory);

    // Waits up to timeoutMs for a frame to be queued (true when one is), or
    // until WakeWaiters.
    bool WaitForFrame(int timeoutMs);
    void WakeWaiters();

private:
    std::mutex m_waitMutex;
    std::condition_variable m_waitCond;
    uint64_t m_nWakeups = 0;  // guarded by m_waitMutex
};
