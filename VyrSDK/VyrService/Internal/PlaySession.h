#pragma once
// One play of one camera: the frame queue, the relay receiver and the decoder
// it owns, the play thread that opens the decoder and sends the play request,
// and what the play reports. The play manager makes a session for each play
// (StartPlay) and keeps it until the next one, so that what the last play
// reported can still be read; the session's parts end with it.
//
// Threads (see CVyrPlayManager.h for the whole map): the main thread makes the
// session, starts it and hands it new callbacks and PTZ commands; the play
// thread runs ThreadPlay; the receive thread calls RelayClosed; the heart-beat
// thread sends on the relay connection; the stop thread ends it (EndPlayThread,
// then StopParts, then Release).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "VyrSDK/VyrService/Internal/CVyrThread.h"
#include "VyrSDK/VyrService/Internal/PacketBuilder.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"

class CVyrCallBackManager;
class CVyrQueueData;
class CVYRH264Decode;
class ReceiveFromTcp;

class PlaySession {
public:
    // What the play has done so far; any thread may ask.
    struct Report {
        int64_t attempts = 0;     // play requests tried (each connects and sends)
        int64_t closures = 0;     // connections the relay closed
        int64_t retries = 0;      // receives that timed out and were tried again
        int64_t videoFrames = 0;  // video frames received
        int64_t pictures = 0;     // pictures handed to the screen
        int32_t queueLength = 0;
        int32_t fps = 0;          // of the latest video frame's header, 0 before the first
        bool receiving = false;   // reception is on (from the play request to the stop)
        bool reading = false;     // the receive thread runs
        bool decoding = false;    // the decode thread runs
    };

    PlaySession(const VyrNetTreeSXT& camera, bool history, CVyrCallBackManager* callback);
    ~PlaySession();
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    const VyrNetTreeSXT& Camera() const { return m_sxt; }
    bool History() const { return m_bHistory; }
    CVyrCallBackManager* Callback() const { return m_pPlayCallBack.load(); }
    Report GetReport() const;

    // ---- main thread
    // Starts the play thread; false when it cannot be started.
    bool Start();
    // From now on pictures, stream parameters and failures go to `callback`.
    void SetCallback(CVyrCallBackManager* callback);
    // A PTZ command on the relay connection while video is received; nothing otherwise.
    void SendPtz(int code);
    // The play is being stopped: a refresh of a closed relay gives up.
    void EndRequested() { m_bEnding.store(true); }
    // The process exits: the play thread's tries give up too.
    void Abandon();

    // ---- heart-beat thread: the relay heart-beat, while video is received.
    bool SendOnRelay(const PacketBuilder& frame);

    // ---- stop thread (or the exit), in this order
    // Waits for the play thread: until it ends it may still start the decoder or the receiver.
    void EndPlayThread();
    // Stops the decoder (after the main thread took a picture being posted)
    // and the receiver, and empties the queue.
    void StopParts();
    // Frees the decoder's FFmpeg objects.
    void Release();

private:
    static void* ThreadPlay(void* self);
    void ConnectAndRequestPlay();
    bool TryRequestPlay(const std::string& host, int port, const PacketBuilder& request, bool endEndsTries);
    bool RelayClosed();
    void ReportPlayFailure(int code);
    static bool BuildPlayRequest(const std::string& cameraId, PacketBuilder& out);
    static bool BuildHistoryPlayRequest(PacketBuilder& out);
    static bool BuildPtzRequest(int code, PacketBuilder& out);

    const VyrNetTreeSXT m_sxt;
    const bool m_bHistory;
    std::atomic<CVyrCallBackManager*> m_pPlayCallBack;
    std::atomic<bool> m_bEnding{false};
    std::atomic<bool> m_bQuit{false};
    // The relay has been asked for again after it closed (once per play).
    std::atomic<bool> m_bRelayRefreshed{false};
    // Written by the receiver from each video frame's header, read by the decoder's pacing.
    std::atomic<int32_t> m_nFps{0};
    // In the order they are made in, so that the ones using others go first.
    std::unique_ptr<CVyrQueueData> m_queue;
    std::unique_ptr<ReceiveFromTcp> m_receiver;
    std::unique_ptr<CVYRH264Decode> m_decoder;
    CVyrThread m_playThread{&PlaySession::ThreadPlay, this};
};
