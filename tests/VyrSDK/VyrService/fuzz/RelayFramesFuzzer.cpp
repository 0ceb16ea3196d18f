// The relay receiver's frame cutter over arbitrary bytes fed in arbitrary
// pieces: no length from the wire may read or write outside the buffer, and
// every queued frame must fit what the cutter holds.
#include <cstddef>
#include <cstdint>

#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/ReceiveFromTcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CVyrQueueData queue;
    static ReceiveFromTcp* cutter = new ReceiveFromTcp(&queue);
    // The first byte picks the piece size, so one input explores many splits.
    size_t piece = size ? size_t(data[0] % 64) * 97 + 1 : 1;
    size_t at = size ? 1 : 0;
    while (at < size) {
        size_t n = size - at < piece ? size - at : piece;
        int32_t taken = cutter->FeedBytes(data + at, int32_t(n));
        at += size_t(taken);
        for (int32_t l = cutter->CutOne(); l > 0; l = cutter->CutOne()) {
            if (l < 6 || l > ReceiveFromTcp::kMaxFrameLength) __builtin_trap();
        }
        if (cutter->DataLength() < 0 || cutter->DataLength() > ReceiveFromTcp::kBufferSize) __builtin_trap();
        if (taken == 0 && cutter->DataLength() == ReceiveFromTcp::kBufferSize) __builtin_trap();  // stuck full
    }
    while (queue.QLength() > 0) {
        SVyrData d = queue.Pop();
        if (d.m_data.size() > size_t(ReceiveFromTcp::kMaxFrameLength)) __builtin_trap();
    }
    return 0;
}
