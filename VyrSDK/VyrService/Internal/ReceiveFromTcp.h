#pragma once
// The client's end of one camera's relay connection. For each play the play
// manager connects and sends the play request (ConnectAndSend), then starts the
// receive thread, which reads the relay's byte stream into a 204,800-byte
// buffer, cuts it into frames and pushes each video frame onto the frame queue.
// The stream-parameter message (msgType 10) goes to Global and, with code 1,
// to the play callback, called on the receive thread.
//
// Frames: [u32 LE L][type][payload][0], L = payload + 2. Video (type 1) payload
// is a 28-byte FrameHeader and the H.264 data; JSON (type 0) text begins with
// "{", LF, two spaces. A frame is found by its type byte and the next four
// bytes (01 00 00 00 00, or 00 "{\n  ").
//
// Lengths come from the wire and are never trusted: a start whose L could not
// describe such a frame (video under 30, JSON under 6, or more than the buffer
// holds) is no start, and the scan moves on by one byte. A full buffer drops
// the bytes before the frame being assembled, so a valid frame always fits.
//
// A relay that closes the connection (not one that is only silent: a time-out
// is retried) is not read again: the receive thread hands the closure to the
// play manager's handler, which may connect anew (ConnectAndSend, on the
// receive thread); otherwise the thread ends and the play stays stopped until
// Stop.
//
// Threads: the play thread calls ConnectAndSend and StartThread, the stop thread
// Stop (never the receive thread: Stop joins it). The heart-beat thread and the
// PTZ caller send through SendOnRelay; one mutex covers those sends, the play
// request and the socket's Close, so a send never reaches a closed or reused
// descriptor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "VyrSDK/VyrService/Internal/CVyrThread.h"
#include "VyrSDK/VyrService/Internal/TcpSocket.h"

class CVyrCallBackManager;
class CVyrQueueData;

class ReceiveFromTcp {
public:
    static constexpr int32_t kBufferSize = 204800;
    static constexpr int32_t kMaxFrameLength = kBufferSize - 4;  // largest L: the frame fills the buffer
    static constexpr int32_t kMinVideoLength = 30;               // type, 28-byte header, closing zero
    static constexpr int32_t kMinJsonLength = 6;                 // type, "{\n  ", closing zero
    static constexpr int32_t kBacklog = 60;
    static constexpr int kTimeoutSec = 2;
    static constexpr uint32_t kRetryMs = 1000;

    // `fps` receives the frame rate of each video frame's header (the play
    // manager's m_nFps); null keeps it inside the object.
    explicit ReceiveFromTcp(CVyrQueueData* queue, std::atomic<int32_t>* fps = nullptr);
    ~ReceiveFromTcp();
    ReceiveFromTcp(const ReceiveFromTcp&) = delete;
    ReceiveFromTcp& operator=(const ReceiveFromTcp&) = delete;

    // Connects (2 s) when not connected and sends the framed request (2 s).
    // True when it went out; a failed try leaves no connection behind.
    bool ConnectAndSend(const std::string& host, int port, const uint8_t* data, int len);
    void StartThread();
    // Ends reception: joins the receive thread, closes the connection, forgets
    // the callback, empties the buffer. Closes the socket even when not receiving.
    bool Stop();
    // Sends a framed message on the relay connection while video is received
    // (heart-beat, PTZ); false when not receiving or not sent.
    bool SendOnRelay(const uint8_t* data, int len, int timeoutSec);

    // Called on the receive thread when the relay closed the connection (which
    // is closed on this side too and the buffer emptied): true when it has sent
    // the play request on a new connection, and reception goes on there; false
    // ends the receive thread. Set before the first StartThread.
    using ClosedHandler = std::function<bool()>;
    void SetOnClosed(ClosedHandler handler) { m_onClosed = std::move(handler); }

    void SetCallback(CVyrCallBackManager* callback) { m_pCallBack.store(callback); }
    void SetHistory(bool history) { m_bHistory.store(history); }
    bool IsReceiving() const { return m_bReceiving.load(); }
    // The receive thread runs (it ends at Stop, or when the relay closed for good).
    bool IsReading() const { return m_pThread->IsRunning(); }
    bool IsConnected() const { return m_bConnected.load(); }
    // Bytes held in the buffer; read it only while the receive thread is not running.
    int32_t DataLength() const { return m_nDataLen; }
    // Counters for tools and tests: play requests tried, and frames cut out of
    // the stream (video and JSON) since the object was made.
    int64_t Attempts() const { return m_nAttempts.load(); }
    int64_t FramesCut() const { return m_nFramesCut.load(); }
    int64_t VideoFrames() const { return m_nVideoFrames.load(); }
    // Receives that timed out and were retried.
    int64_t Retries() const { return m_nRetries.load(); }
    // Connections the relay closed while video was received.
    int64_t Closures() const { return m_nClosures.load(); }

    // The frame cutter without the socket (fuzzing and tests): appends up to the
    // free room of the buffer and returns how many bytes were taken.
    int32_t FeedBytes(const uint8_t* data, int32_t len);
    // Handles the next complete frame held in the buffer and returns its L, or
    // returns 0 when more bytes are needed.
    int32_t CutOne();

private:
    static void* ThreadReceive(void* self);
    int32_t ReadOnePacket();
    void Cur(int32_t pos, int32_t length);
    void ParseJsonMsg(int32_t pos, int32_t length);
    void Drop(int32_t count);
    void WaitBeforeRetry();
    bool RelayClosed();

    const std::unique_ptr<CVyrThread> m_pThread;  // made with the object, so any thread may ask it
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bReceiving{false};
    TcpSocket m_socket;
    std::atomic<CVyrCallBackManager*> m_pCallBack{nullptr};
    std::atomic<bool> m_bHistory{false};
    CVyrQueueData* m_pQueue;
    std::unique_ptr<uint8_t[]> m_szBuffer;
    bool m_bNeedRead = true;
    int32_t m_nDataLen = 0;
    int32_t m_nScanIndex = 4;  // where the scan resumes; a type byte stands at 4 at the earliest

    std::atomic<int64_t> m_nAttempts{0};
    std::atomic<int64_t> m_nFramesCut{0};
    std::atomic<int64_t> m_nVideoFrames{0};
    std::atomic<int64_t> m_nRetries{0};
    std::atomic<int64_t> m_nClosures{0};
    ClosedHandler m_onClosed;
    std::atomic<int32_t> m_nOwnFps{0};
    std::atomic<int32_t>* m_pFps;
    std::mutex m_sendMutex;
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCond;
};
