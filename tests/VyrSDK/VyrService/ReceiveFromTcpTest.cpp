// The relay receiver over a loopback socket: the relay simulator sends each
// fixture as raw chunks, one send() per chunk, and the test checks what the
// receiver queued, what reached Global and the play callback.
#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <thread>

#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/PacketBuilder.h"
#include "VyrSDK/VyrService/Internal/ReceiveFromTcp.h"
#include "VyrSDK/VyrService/Internal/RepeatedLineLog.h"
#include "sim/relay/RelayServer.h"
#include "tests/VyrSDK/VyrService/VideoTestSupport.h"

namespace {

using namespace videotest;
using sim::RelayWire::bogusStart;
using sim::RelayWire::jsonFrame;

// Aggregate filled by position: rows that expect no code-1 report stop after queued and take the
// two defaults. framesCut can exceed the size of queued, because JSON frames and a video frame
// with no data are cut but not queued, and a key frame can empty the queue.
struct Fixture {
    const char* name;
    std::vector<std::string> chunks;
    int framesCut;                 // frames (video and JSON) the cutter must handle
    std::vector<size_t> queued;    // H.264 data sizes left in the queue, in order
    int code1 = 0;                 // code-1 reports
    std::string resolution = {};   // Global's resolution text when code1 > 0
};

// Joins the copies into a single chunk, so the relay sends all 60 backlog frames in one send()
// instead of spacing them out.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Nearly every row ends with a good frame of its own size, which shows the cutter found its place
// again after whatever came before. The refused lengths cover each side of the range: 0, 20 (less
// than the 30 that a video frame counts before its data), 300000, and 0x80000020, which is
// negative when read as a signed 32-bit number.
std::vector<Fixture> Fixtures() {
    // The length field counts 30 more than the H.264 data, so 1000 gives 1030. The cuts at 400 and
    // 800 both fall inside the frame, so no single chunk holds all of it.
    std::string split = VideoFrame(1000);  // L = 1030
    std::string params = jsonFrame(sim::RelayWire::streamParams(25, 28, 0, 704, 576));
    std::string unterminated = params;
    // Overwrites the closing zero without changing the size, so the length field still matches.
    // The row expects the same result as the well-formed message, so the parser must not depend on
    // that zero.
    unterminated.back() = 'x';
    std::string nonZeroStart = VideoFrame(40);
    // A start is accepted only when this byte is zero. With 1 here the whole 40-byte frame is
    // passed over as garbage, and the row counts just the frame of 13.
    nonZeroStart[5] = 1;  // header byte 0
    // Expected queue when the 61st frame is not a key frame: all 60 backlog frames stay and the 22
    // follows. The key-frame row sends the same backlog and keeps just the 21.
    std::vector<size_t> sixtyOne(60, 20);
    sixtyOne.push_back(22);
    return {
        {"split_over_three_reads", {split.substr(0, 400), split.substr(400, 400), split.substr(800)}, 1, {1000}},
        {"two_frames_in_one_read", {VideoFrame(100) + VideoFrame(200)}, 2, {100, 200}},
        {"garbage_before_a_frame", {"\x01\x02garbage\x01", VideoFrame(50)}, 1, {50}},
        {"stream_parameters", {params, VideoFrame(10)}, 2, {10}, 1, "704x576"},
        {"json_without_closing_zero", {unterminated, VideoFrame(10)}, 2, {10}, 1, "704x576"},
        {"not_indented_is_skipped",
         {jsonFrame(R"({"msgType":10,"params":{"fr":25,"qp":28,"recoder":0,"width":"704","height":"576"}})"),
          VideoFrame(11)},
         1,
         {11}},
        {"msgtype_3_ignored", {jsonFrame("{\n  \"msgType\": 3\n}"), VideoFrame(12)}, 2, {12}},
        {"no_fr_ignored", {jsonFrame("{\n  \"msgType\": 10,\n  \"params\": {\"qp\": 28}\n}"), VideoFrame(12)}, 2, {12}},
        {"nonzero_header_start_never_found", {nonZeroStart, VideoFrame(13)}, 1, {13}},
        {"zero_length", {bogusStart(0), VideoFrame(14)}, 1, {14}},
        {"oversized_length", {bogusStart(300000) + std::string(100, 'z'), VideoFrame(15)}, 1, {15}},
        {"length_past_2_to_the_31", {bogusStart(0x80000020u), VideoFrame(16)}, 1, {16}},
        {"video_shorter_than_its_header", {bogusStart(20) + std::string(20, 'q'), VideoFrame(17)}, 1, {17}},
        {"header_only_frame_not_queued", {VideoFrame(0), VideoFrame(18)}, 2, {18}},
        {"backlog_cleared_at_key_frame", {Repeat(VideoFrame(20), 60), VideoFrame(21, true)}, 61, {21}},
        {"backlog_keeps_non_key_frame", {Repeat(VideoFrame(20), 60), VideoFrame(22)}, 61, sixtyOne},
    };
}

class ReceiveFromTcpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(relay.start()); }
    // Returns a copy because the builder, and the bytes it points to, end with this function. The
    // size is passed explicitly, so zero bytes inside the packet do not cut it short.
    static std::string PlayRequest() {
        PacketBuilder b;
        std::string json = PlayRequestJson("cam7");
        b.Build(PacketBuilder::kTypeJson, json.data(), int(json.size()));
        return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Size()));
    }
    bool Connect(ReceiveFromTcp& r) {
        std::string req = PlayRequest();
        return r.ConnectAndSend("127.0.0.1", relay.port(), reinterpret_cast<const uint8_t*>(req.data()), int(req.size()));
    }
    // The camera id must match the one in PlayRequest. The lambda sets it before the server is
    // constructed, ahead of SetUp starting it.
    sim::RelayServer relay{[] {
        sim::RelayStream s;
        s.cameraId = "cam7";
        return s;
    }()};
};

TEST_F(ReceiveFromTcpTest, CutsFixtures) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        // Global is shared by the whole process. Without this reset, the 704x576 left by one
        // fixture could satisfy the next one that expects the same values.
        Global::Instance()->SetStreamParams({});
        sim::RelayScript script;
        script.rawChunks = f.chunks;
        // The pause makes it likely that each chunk arrives in a read of its own, which the split
        // fixture is about; TCP could otherwise join them.
        script.rawGapMs = 30;
        relay.setScript(script);
        CVyrQueueData queue;
        std::atomic<int32_t> fps{0};
        // The screen outlives the receiver: a fixture that ends early must not
        // leave the receive thread calling a destroyed record.
        PlayScreen screen;
        ReceiveFromTcp receiver(&queue, &fps);
        receiver.SetCallback(screen.record.get());
        ASSERT_TRUE(Connect(receiver));
        receiver.StartThread();
        // Waits for at least the expected count and then checks for exactly that count, so an
        // extra frame shows as a mismatch instead of a timeout.
        ASSERT_TRUE(WaitFor([&] { return receiver.FramesCut() >= f.framesCut; }));
        EXPECT_EQ(receiver.FramesCut(), f.framesCut);
        std::vector<size_t> sizes;
        // Pop on an empty queue gives an item with no data, which ends the loop. This works
        // because a frame without data is not queued.
        for (SVyrData d = queue.Pop(); !d.m_data.empty(); d = queue.Pop()) sizes.push_back(d.m_data.size());
        EXPECT_EQ(sizes, f.queued);
        std::vector<int> codes = screen.Codes();
        EXPECT_EQ(int(codes.size()), f.code1);
        if (f.code1 > 0) {
            Global::StreamParams p = Global::Instance()->GetStreamParams();
            EXPECT_EQ(p.m_nRate, 25);
            EXPECT_EQ(p.m_nQp, 28);
            EXPECT_EQ(p.m_nRecoder, 0);
            EXPECT_EQ(p.m_strDis, f.resolution);
            EXPECT_EQ(codes[0], 1);
            EXPECT_EQ(screen.resolutions[0], f.resolution);
            // On the receive thread, not the caller's.
            EXPECT_NE(screen.codeThreads[0], std::this_thread::get_id());
        }
        // Holds for rows without stream parameters too, so a queued video frame is enough to move
        // the rate from its initial 0 to 25.
        if (!f.queued.empty()) {
            EXPECT_EQ(fps.load(), 25);
        }
        receiver.Stop();
        EXPECT_EQ(receiver.DataLength(), 0);
    }
}

TEST_F(ReceiveFromTcpTest, HostileRelays) {
    // Each fault ends in a defined state: the frame after it is cut (the
    // stream goes on), or the receiver keeps retrying quietly and stops when
    // asked, or (the relay closed) its thread ends, reading the dead socket no
    // more. The receive buffer is fixed, so memory is bounded whatever comes.
    std::vector<std::string> endless(200, std::string(64 * 1024, 'g'));
    endless.push_back(VideoFrame(9));
    std::vector<std::string> trickle;
    for (char c : VideoFrame(30)) trickle.push_back(std::string(1, c));
    // close and queued also choose which of the three end states is checked below. In the garbage
    // row the explicit length 12 keeps the embedded zero and takes in the literal's own closing
    // zero.
    struct Row {
        const char* name;
        std::vector<std::string> chunks;  // empty with `close`: the relay closes after the play request
        bool close;
        std::vector<size_t> queued;       // H.264 data sizes cut, in order; empty: the receiver retries
    } rows[] = {
        {"no_reply", {std::string()}, false, {}},
        {"partial_frame_then_stall", {VideoFrame(100).substr(0, 50)}, false, {}},
        {"garbage", {std::string("\x01\x02\x00garbage\xff", 12), VideoFrame(7)}, false, {7}},
        {"wrong_typed_stream_parameters",
         {jsonFrame("{\n  \"msgType\": 10,\n  \"params\": {\"fr\": 1e300, \"qp\": -1e300, \"recoder\": [1],"
                    " \"width\": {}, \"height\": 1.5}\n}"),
          VideoFrame(6)},
         false,
         {6}},
        {"huge_length", {bogusStart(0xFFFFFFF0u), VideoFrame(8)}, false, {8}},
        {"endless_garbage", endless, false, {9}},
        {"trickled_a_byte_at_a_time", trickle, false, {30}},
        {"close_after_the_play_request", {}, true, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Global::Instance()->SetStreamParams({});
        sim::RelayScript script;
        script.rawChunks = row.chunks;
        script.rawGapMs = 2;
        script.closeAfterPlayRequest = row.close;
        relay.setScript(script);
        CVyrQueueData queue;
        PlayScreen screen;
        ReceiveFromTcp receiver(&queue);
        receiver.SetCallback(screen.record.get());
        ASSERT_TRUE(Connect(receiver));
        receiver.StartThread();
        if (row.close) {
            // Both conditions are needed: one closure was noticed, and the thread has left its
            // read loop. Zero retries then shows that a closed connection is not treated like a
            // silent one.
            ASSERT_TRUE(WaitFor([&] { return receiver.Closures() == 1 && !receiver.IsReading(); }, 60000));
            EXPECT_EQ(receiver.Retries(), 0);
            EXPECT_EQ(queue.QLength(), 0);
        } else if (row.queued.empty()) {
            // A silent but open relay must count as a retry and not as a closure. In the
            // partial-frame row the 50 bytes held must not reach the queue either.
            ASSERT_TRUE(WaitFor([&] { return receiver.Retries() >= 1; }, 60000));
            EXPECT_EQ(receiver.Closures(), 0);
            EXPECT_EQ(queue.QLength(), 0);
        } else {
            // Waits on the queue rather than on FramesCut, since the row with wrong-typed
            // parameters also cuts a JSON frame, which would end the wait before the video frame
            // is in.
            ASSERT_TRUE(WaitFor([&] { return queue.QLength() >= int(row.queued.size()); }, 60000));
            std::vector<size_t> sizes;
            for (SVyrData d = queue.Pop(); !d.m_data.empty(); d = queue.Pop()) sizes.push_back(d.m_data.size());
            EXPECT_EQ(sizes, row.queued);
        }
        // Stop runs on another thread so that this one can put a limit on how long it takes. The
        // later checks read the receiver after Stop has returned.
        auto stopped = std::async(std::launch::async, [&] { return receiver.Stop(); });
        ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_FALSE(receiver.IsReceiving());
        EXPECT_EQ(receiver.DataLength(), 0);
    }
}

TEST_F(ReceiveFromTcpTest, AFloodFasterThanAnyFrameRateKeepsMemoryBounded) {
    // 2,500 frames of 80 KB back to back (200 MB, no pacing) while nothing
    // takes frames off the queue: the queue keeps what it holds and drops the
    // rest, so memory stays within the queue's bound whatever the relay sends.
    constexpr int kFrames = 2500;
    constexpr int kData = 80000;
    sim::RelayScript script;
    script.rawChunks = {VideoFrame(kData)};
    script.rawGapMs = 0;
    // One chunk is sent again 2,500 times, so the test itself does not hold the 200 MB that it
    // would then measure.
    script.rawRepeat = kFrames;
    relay.setScript(script);
    CVyrQueueData queue;
    ReceiveFromTcp receiver(&queue);
    // Taken after the script and its 80 KB chunk exist, so the difference below covers what the
    // connection and the stream add.
    const long before = ResidentKiB();
    ASSERT_TRUE(Connect(receiver));
    receiver.StartThread();
    // Counts frames received, not frames queued: the queue stops growing once full, so its length
    // could not tell when the flood is over.
    ASSERT_TRUE(WaitFor([&] { return receiver.VideoFrames() >= kFrames; }, 60000));
    EXPECT_EQ(queue.QLength(), queue.QSize() - 1) << "full, and no further";
    // Under the thread sanitizer each byte touched also costs four of shadow memory.
#if defined(__SANITIZE_THREAD__)
    constexpr long kResidentPerByte = 5;
#else
    constexpr long kResidentPerByte = 1;
#endif
    // Multiplies before dividing, so the fraction of a KiB is not lost per slot: 80000 / 1024 is
    // 78.125. The limit below adds 32 MiB for everything else, while keeping the whole flood would
    // take about 195,000 KiB.
    const long queueBoundKiB = long(queue.QSize()) * kData / 1024;
    EXPECT_LT(ResidentKiB() - before, kResidentPerByte * queueBoundKiB + 32 * 1024);
    receiver.Stop();
    EXPECT_EQ(receiver.DataLength(), 0);
    int popped = 0;
    // The frames that were kept must be complete. Their number is one less than QSize, the same
    // figure as the full length above.
    for (SVyrData d = queue.Pop(); !d.m_data.empty(); d = queue.Pop()) {
        EXPECT_EQ(d.m_data.size(), size_t(kData));
        ++popped;
    }
    EXPECT_EQ(popped, queue.QSize() - 1);
}

// Numbers beyond int32 stop at the nearest limit instead of wrapping: 1e300 becomes INT32_MAX and
// -1e300 becomes INT32_MIN. Width and height take another path and are kept as text.
TEST_F(ReceiveFromTcpTest, StreamParameterNumbersOutOfRangeAreSaturated) {
    sim::RelayScript script;
    script.rawChunks = {jsonFrame("{\n  \"msgType\": 10,\n  \"params\": {\"fr\": 1e300, \"qp\": -1e300,"
                                  " \"recoder\": 18446744073709551615, \"width\": 18446744073709551615,"
                                  " \"height\": \"99999999999999999999\"}\n}"),
                        VideoFrame(5)};
    relay.setScript(script);
    CVyrQueueData queue;
    PlayScreen screen;
    ReceiveFromTcp receiver(&queue);
    receiver.SetCallback(screen.record.get());
    ASSERT_TRUE(Connect(receiver));
    receiver.StartThread();
    // The video frame follows the JSON in the stream and frames are handled in order, so once it
    // is queued the parameters have been stored and reported.
    ASSERT_TRUE(WaitFor([&] { return queue.QLength() >= 1; }));
    Global::StreamParams p = Global::Instance()->GetStreamParams();
    EXPECT_EQ(p.m_nRate, INT32_MAX);
    EXPECT_EQ(p.m_nQp, INT32_MIN);
    EXPECT_EQ(p.m_nRecoder, INT32_MAX);
    // The width is a JSON number and the height a string; both come through digit for digit,
    // joined by an x.
    EXPECT_EQ(p.m_strDis, "18446744073709551615x99999999999999999999");
    EXPECT_EQ(screen.Codes(), std::vector<int>{1});
    receiver.Stop();
}

TEST(RepeatedLines, AFloodIsOneLineAndACount) {
    std::vector<std::string> out;
    RepeatedLineLog log([&](const std::string& line) { out.push_back(line); });
    // The first print goes out at once and leaves 24,999 repeats: two full counts of 10,000 are
    // reported as they fill up, and the remaining 4,999 when a different line arrives.
    for (int i = 0; i < 25000; ++i) log.Print("receive msg:same\n");
    log.Print("other\n");
    log.Print("other\n");
    log.Print("last\n");
    EXPECT_EQ(out, (std::vector<std::string>{"receive msg:same\n",
                                             "(the line above repeated 10000 more times)\n",
                                             "(the line above repeated 10000 more times)\n",
                                             "(the line above repeated 4999 more times)\n", "other\n",
                                             "(the line above repeated 1 more times)\n", "last\n"}));
}

TEST_F(ReceiveFromTcpTest, StopEndsAStalledStreamPromptly) {
    sim::RelayScript script;
    script.rawChunks = {VideoFrame(10), VideoFrame(10).substr(0, 20)};  // then silence, half a frame held
    relay.setScript(script);
    CVyrQueueData queue;
    ReceiveFromTcp receiver(&queue);
    ASSERT_TRUE(Connect(receiver));
    receiver.StartThread();
    // The whole frame has been cut by now, so the receiver is left with at most the first 20 bytes
    // of the second one, which cannot complete.
    ASSERT_TRUE(WaitFor([&] { return receiver.FramesCut() == 1; }));
    auto stopped = std::async(std::launch::async, [&] { return receiver.Stop(); });
    // The receive thread sits in a 2-s receive or a 1-s retry wait; Stop ends
    // it (the bound is for a busy machine).
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(receiver.IsReceiving());
    EXPECT_FALSE(receiver.IsConnected() && receiver.IsReceiving());
    // The unfinished frame is dropped by Stop, so its bytes cannot be joined to a later stream.
    EXPECT_EQ(receiver.DataLength(), 0);
}

TEST_F(ReceiveFromTcpTest, FailedTryLeavesNoConnection) {
    relay.setRefuse(true);
    CVyrQueueData queue;
    ReceiveFromTcp receiver(&queue);
    EXPECT_FALSE(Connect(receiver));
    EXPECT_FALSE(receiver.IsConnected());
    // A refused connection counts as one attempt; ConnectAndSend returns the failure without
    // trying again by itself.
    EXPECT_EQ(receiver.Attempts(), 1);
    // Never connected: the thread refuses to run.
    receiver.StartThread();
    // Stop succeeds even though no receive thread was running.
    EXPECT_TRUE(receiver.Stop());
}

TEST_F(ReceiveFromTcpTest, RelaySendsAreWholeFramesEvenWhenRacingStop) {
    sim::RelayScript script;
    script.rawChunks = {VideoFrame(10)};
    relay.setScript(script);
    CVyrQueueData queue;
    ReceiveFromTcp receiver(&queue);
    std::string ptz = sim::RelayWire::jsonFrame(R"({"id":1,"msgType":8,"realm":2,"params":{"active":15,"speed":3}})");
    // Captures ptz and receiver by reference and is shared by three threads, which is why they are
    // joined before the function ends.
    auto send = [&] { return receiver.SendOnRelay(reinterpret_cast<const uint8_t*>(ptz.data()), int(ptz.size()), 1); };
    EXPECT_FALSE(send());  // not receiving yet
    ASSERT_TRUE(Connect(receiver));
    receiver.StartThread();
    ASSERT_TRUE(WaitFor([&] { return receiver.FramesCut() == 1; }));
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 300; ++i) sent += send() ? 1 : 0;
        });
    }
    // Lets at least 100 of the possible 900 sends through, so that Stop is likely to land among
    // active senders. The result is ignored because the checks below hold for whatever number
    // succeeded.
    WaitFor([&] { return sent.load() >= 100; });
    receiver.Stop();
    // Until the senders have finished, sent can still grow, so it must not be compared with the
    // relay's count before this.
    for (auto& t : senders) t.join();
    EXPECT_FALSE(send());
    // A successful send may still be on its way, so the relay gets time to catch up. Equality then
    // shows that no send reported as failed had arrived as a request, and zero malformed frames
    // that none was cut in half by Stop.
    ASSERT_TRUE(relay.waitFor([&] { return int(relay.requests(8).size()) >= sent.load(); }, 60000));
    EXPECT_EQ(int(relay.requests(8).size()), sent.load());
    EXPECT_EQ(relay.malformedFrames(), 0);
}

TEST(FrameCutter, FullBufferOfGarbageKeepsTheFrameThatFollows) {
    CVyrQueueData queue;
    ReceiveFromTcp cutter(&queue);
    // Leaves room for 500 bytes, too few for the 3000-byte frame fed later. That frame fits only
    // if CutOne has first discarded the garbage.
    std::string garbage(ReceiveFromTcp::kBufferSize - 500, 'g');
    ASSERT_EQ(cutter.FeedBytes(reinterpret_cast<const uint8_t*>(garbage.data()), int32_t(garbage.size())),
              int32_t(garbage.size()));
    EXPECT_EQ(cutter.CutOne(), 0);
    // What cannot begin a frame is gone, so a frame larger than the room
    // that was left still fits.
    EXPECT_LE(cutter.DataLength(), 10);
    std::string frame = VideoFrame(3000, true);
    ASSERT_EQ(cutter.FeedBytes(reinterpret_cast<const uint8_t*>(frame.data()), int32_t(frame.size())),
              int32_t(frame.size()));
    // 3000 bytes of data plus 30: CutOne returns the value of the length field, not the number of
    // bytes taken from the buffer.
    EXPECT_EQ(cutter.CutOne(), 3030);
    EXPECT_EQ(queue.Pop().m_data.size(), 3000u);
}

TEST(FrameCutter, FrameFedOneByteAtATime) {
    CVyrQueueData queue;
    ReceiveFromTcp cutter(&queue);
    std::string bytes = "xx" + VideoFrame(64) + jsonFrame("{\n  \"msgType\": 3\n}") + VideoFrame(65);
    std::vector<int32_t> lengths;
    for (char c : bytes) {
        cutter.FeedBytes(reinterpret_cast<const uint8_t*>(&c), 1);
        // Cuts until 0, which means no complete frame is held. Trying after every byte checks that
        // an incomplete start is kept, not thrown away as garbage.
        for (int32_t l = cutter.CutOne(); l > 0; l = cutter.CutOne()) lengths.push_back(l);
    }
    // 64 + 30, then 18 characters of JSON plus 2, then 65 + 30. The leading xx yields no entry,
    // and the JSON frame has a length here but is not in the queue.
    EXPECT_EQ(lengths, (std::vector<int32_t>{94, 2 + 18, 95}));
    EXPECT_EQ(queue.QLength(), 2);
}

TEST(FrameCutter, LargestFrameFillsTheBuffer) {
    CVyrQueueData queue;
    ReceiveFromTcp cutter(&queue);
    std::string biggest = VideoFrame(ReceiveFromTcp::kMaxFrameLength - 30, true);
    // Ties the two constants together: the buffer holds exactly one frame of the greatest length,
    // including the bytes its length field does not count.
    ASSERT_EQ(biggest.size(), size_t(ReceiveFromTcp::kBufferSize));
    cutter.FeedBytes(reinterpret_cast<const uint8_t*>(biggest.data()), int32_t(biggest.size()));
    EXPECT_EQ(cutter.CutOne(), ReceiveFromTcp::kMaxFrameLength);
    EXPECT_EQ(cutter.DataLength(), 0);
    // One more data byte makes the length field kMaxFrameLength + 1, the smallest value above the
    // limit.
    std::string tooBig = VideoFrame(ReceiveFromTcp::kMaxFrameLength - 29, true);
    int32_t taken = cutter.FeedBytes(reinterpret_cast<const uint8_t*>(tooBig.data()), int32_t(tooBig.size()));
    EXPECT_EQ(cutter.CutOne(), 0);  // never arrives: its length is refused
    // Fewer bytes held than were taken in shows that the refused start was discarded. If it
    // stayed, the cutter would wait for a frame that cannot fit.
    EXPECT_LT(cutter.DataLength(), taken);
}

}  // namespace
