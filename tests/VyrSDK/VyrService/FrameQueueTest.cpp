// The frame queue: capacity, order across the wrap, Clear, the key-frame flag,
// and the consumer's wait for the next push.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"

namespace {

// Drives a ring buffer of video frames from one side as producer, through PushText, and from the
// other as consumer, through Pop, PopInto and PopTo. HeaderWith builds frame headers that differ
// only in the word at byte 12, which is enough to tell headers apart and to set the key-frame
// flag. Most tests run on one thread and check what survives full, empty and wrapped states; the
// last one pushes from a second thread to check the waiting consumer.
FrameHeader HeaderWith(uint32_t word12) {
    FrameHeader h;
    // Lowest byte first: 1 << 24 puts a 1 in byte 15 and zeros in bytes 12 to 14.
    for (int i = 0; i < 4; ++i) h.m_bytes[12 + i] = uint8_t(word12 >> (8 * i));
    return h;
}

void PushText(CVyrQueueData& q, const std::string& text, const FrameHeader& live = {}, const FrameHeader& hist = {},
              int isHistory = 0) {
    // The size goes along with the pointer, so zero bytes inside the text count as payload. The
    // headers may be temporaries that end with the caller's statement.
    q.Push(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), &live, &hist, isHistory);
}

TEST(FrameQueue, Holds299FramesAndDropsThe300th) {
    CVyrQueueData q;
    EXPECT_EQ(q.QSize(), 300);
    for (int i = 0; i < 299; ++i) PushText(q, "f" + std::to_string(i));
    EXPECT_EQ(q.QLength(), 299);
    EXPECT_TRUE(q.QFull());
    PushText(q, "dropped");
    EXPECT_EQ(q.QLength(), 299);
    // A full queue refuses the newcomer and keeps the oldest frame, so f0 is still first.
    EXPECT_EQ(q.Pop().m_data, "f0");
}

TEST(FrameQueue, RoundTripCopiesPayloadHeadersAndFlag) {
    CVyrQueueData q;
    FrameHeader live = HeaderWith(176 | 144 << 12 | 1 << 24);
    FrameHeader hist = HeaderWith(0x123);
    // The explicit length 3 keeps the zero byte; built from the bare literal the string would stop
    // at "a".
    PushText(q, std::string("a\0b", 3), live, hist, 1);
    SVyrData d = q.Pop();
    EXPECT_EQ(d.m_data, std::string("a\0b", 3));
    EXPECT_EQ(d.m_liveHeader, live);
    EXPECT_EQ(d.m_historyHeader, hist);
    EXPECT_EQ(d.m_nIsHistory, 1);
    // Pop on an empty queue does not wait: it hands back a default record.
    SVyrData empty = q.Pop();
    EXPECT_TRUE(empty.m_data.empty());
    EXPECT_EQ(empty.m_nIsHistory, 0);
}

// The decoder's way: the payload changes buffers with its slot, and a slot given the decoder's
// old buffer still takes the next frames whole, round the ring and longer or shorter than before.
TEST(FrameQueue, PopIntoTakesFramesInOrderAndTheExchangedBuffersCarryLaterFrames) {
    CVyrQueueData q;
    FrameHeader live = HeaderWith(7);
    PushText(q, std::string(3000, 'a'), live, {}, 0);
    SVyrData frame;
    ASSERT_TRUE(q.PopInto(frame));
    EXPECT_EQ(frame.m_data, std::string(3000, 'a'));
    EXPECT_EQ(frame.m_liveHeader, live);
    for (int i = 0; i < 700; ++i) {
        // Extra lengths cycle through 0, 400, 800, 1200 and 1600, so i = 5 puts one character
        // where i = 4 had 1601. A stale tail in a reused buffer would show here.
        const std::string text = std::to_string(i) + std::string(size_t(i % 5) * 400, char('b' + i % 20));
        PushText(q, text, HeaderWith(uint32_t(i)), {}, i % 2);
        ASSERT_TRUE(q.PopInto(frame));
        ASSERT_EQ(frame.m_data, text);
        ASSERT_EQ(frame.m_liveHeader, HeaderWith(uint32_t(i)));
        ASSERT_EQ(frame.m_nIsHistory, i % 2);
    }
    EXPECT_FALSE(q.PopInto(frame));
    // A failed PopInto empties the caller's payload, unlike PopTo, which leaves it alone.
    EXPECT_TRUE(frame.m_data.empty());
    EXPECT_EQ(q.QLength(), 0);
}

TEST(FrameQueue, KeepsOrderAcrossTheWrap) {
    CVyrQueueData q;
    // One frame ahead makes the later pairs straddle the edge: counting slots from 0, pair 149
    // lands in slots 299 and 0.
    PushText(q, "warm");
    q.Pop();
    for (int i = 0; i < 350; ++i) {
        PushText(q, std::to_string(i));
        PushText(q, std::to_string(i) + "b");
        ASSERT_EQ(q.Pop().m_data, std::to_string(i));
        ASSERT_EQ(q.Pop().m_data, std::to_string(i) + "b");
    }
    // 701 pushes through 300 slots: head and rear went round twice.
    for (int i = 0; i < 250; ++i) PushText(q, "w" + std::to_string(i));
    // These frames start at slot 701 - 600 = 101 and end at slot 50, so the drain crosses the edge
    // too.
    for (int i = 0; i < 250; ++i) ASSERT_EQ(q.Pop().m_data, "w" + std::to_string(i));
    EXPECT_TRUE(q.QEmpty());
}

TEST(FrameQueue, RefusesNullAndEmptyFrames) {
    CVyrQueueData q;
    FrameHeader h;
    q.Push(nullptr, 10, &h, &h, 0);
    q.Push(reinterpret_cast<const uint8_t*>("x"), 0, &h, &h, 0);
    q.Push(reinterpret_cast<const uint8_t*>("x"), -1, &h, &h, 0);
    EXPECT_EQ(q.QLength(), 0);
}

TEST(FrameQueue, ClearEmptiesAndRestartsAtSlotZero) {
    CVyrQueueData q;
    PushText(q, "first");
    SVyrData* slot0 = q.QGetRear();
    q.Pop();
    for (int i = 0; i < 120; ++i) PushText(q, "x");
    EXPECT_EQ(q.QLength(), 120);
    q.Clear();
    EXPECT_EQ(q.QLength(), 0);
    EXPECT_TRUE(q.QEmpty());
    EXPECT_EQ(q.QGetHead(), nullptr);
    PushText(q, "after");
    // The same address as the first push shows that Clear resets the positions; merely moving the
    // head up to the rear would put this frame further on.
    EXPECT_EQ(q.QGetRear(), slot0);
    EXPECT_EQ(q.Pop().m_data, "after");
}

TEST(FrameQueue, KeyFrameFlagFollowsTheChosenHeader) {
    // Bit 24 is the flag. The two headers disagree in each case, so reading the wrong one flips
    // the result.
    const FrameHeader key = HeaderWith(1u << 24);
    const FrameHeader other = HeaderWith(0xFEFFFFFF);  // every bit but the flag
    struct Case {
        const char* name;
        FrameHeader live, hist;
        int isHistory;
        bool expected;
    } cases[] = {
        {"live_key", key, other, 0, true},
        {"live_not_key_history_key", other, key, 0, false},
        {"history_key", other, key, 1, true},
        {"history_not_key_live_key", key, other, 1, false},
        {"history_any_nonzero_flag", other, key, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SVyrData d;
        d.m_liveHeader = c.live;
        d.m_historyHeader = c.hist;
        d.m_nIsHistory = c.isHistory;
        EXPECT_EQ(d.IsKeyFrame(), c.expected);
    }
}

TEST(FrameQueue, BaseQueueDefaultsAndCopyOperations) {
    for (int n : {0, -5}) {
        CVyrQueueBase<SVyrData> q(n);
        EXPECT_EQ(q.QSize(), 300);
    }
    CVyrQueueBase<SVyrData> q(3);
    SVyrData a;
    a.m_data = "a";
    SVyrData empty;
    q.PushData(a);
    q.PushData(empty);  // the base queue takes a record whatever its payload
    q.PushData(a);      // full: 3 slots hold 2
    EXPECT_EQ(q.QLength(), 2);
    SVyrData out;
    out.m_data = "untouched";
    EXPECT_TRUE(q.PopTo(out));
    EXPECT_EQ(out.m_data, "a");
    EXPECT_TRUE(q.Pop().m_data.empty());
    // An empty queue is told by the result alone, since the record keeps its old contents.
    EXPECT_FALSE(q.PopTo(out));
    EXPECT_EQ(out.m_data, "a");
}

TEST(FrameQueue, WaitForFrameWakesOnPush) {
    CVyrQueueData q;
    EXPECT_FALSE(q.WaitForFrame(1));
    std::thread producer([&] { PushText(q, "late"); });
    // Bounded: the push wakes the wait long before this.
    bool got = false;
    for (int i = 0; i < 100 && !got; ++i) got = q.WaitForFrame(50);
    // Joined before the checks: the thread uses q by reference, and destroying a joinable
    // std::thread ends the process.
    producer.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(q.Pop().m_data, "late");
}

}  // namespace
