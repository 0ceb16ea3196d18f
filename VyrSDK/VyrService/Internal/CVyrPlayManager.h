#pragma once
// The SDK's single object for the sign-in and for playing a camera.
//
// Sign-in side (CVyrPlayManager.cpp): the log-in thread, the heart-beat thread
// and log-off. Play side (CVyrPlayManagerPlay.cpp): StartPlay, SetCallback,
// StopPlay, PtzControl, each play a PlaySession (PlaySession.h) with its frame
// queue, relay receiver and decoder. The two halves meet in two places only:
// the heart-beat thread sends the relay heart-beat through the sender that
// the play side installs (SetRelayHeartBeatSender), and the destructor lets
// both halves wind down.
//
// Thread map (what runs where; "waits for" is a block until the other is done):
//   main       the entry points: StartLogin, LogOff, StartPlay (makes the
//              session, starts its play thread), SetCallback, StopPlay (starts
//              the stop thread), PtzControl. Waits for no SDK thread, ever.
//   log-in     LoginThreadProc: the platform log-in; waits for the main thread
//              to take its code (PostIntResult), holding no lock.
//   heart-beat HeartBeatThreadProc, from the first log-in to exit: every 10 s
//              the platform heart-beat (waits for the platform exchange lock)
//              and the relay heart-beat on the current play's connection.
//   play       PlaySession::ThreadPlay, one per play: opens the decoder, then
//              connects to the relay (waits out connect time-outs, and the
//              platform exchange of a relay refresh); reports -2 or -3 itself.
//   receive    the session's receiver: reads the relay, queues the frames,
//              reports the stream parameters; refreshes a closed relay (waits
//              for the platform exchange, like the play thread).
//   decode     the session's decoder: takes frames off the queue, paces them,
//              and waits for the main thread to take each picture (PostImage).
//   stop       ThreadStopPlay, one per stop: waits for the play thread, then
//              for the decode thread (so for the main thread, if a picture is
//              being taken) and the receive thread; waits out the settle time;
//              then waits for the main thread to take the stop report (PostStop).
// So: the decode, log-in and stop threads wait for the main thread, never the
// reverse; the stop waits for every play thread; no lock is held across a wait
// for the main thread. At exit the main loop is shut down first, which
// releases whoever waits for it, and then every thread is joined.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "VyrSDK/VyrService/Internal/CVyrThread.h"
#include "VyrSDK/VyrService/Internal/PacketBuilder.h"
#include "VyrSDK/VyrService/Internal/VyrTreeNodeData.h"

class CVyrCallBackManager;
class NSGetServerByHttp;
class PlaySession;

class CVyrPlayManager {
public:
    static CVyrPlayManager* GetInstance();
    ~CVyrPlayManager();
    CVyrPlayManager(const CVyrPlayManager&) = delete;
    CVyrPlayManager& operator=(const CVyrPlayManager&) = delete;

    // ---- sign-in side ----
    // Main thread: ignored while a log-in runs; otherwise keeps the record,
    // frees the device tree and starts the log-in thread.
    void StartLogin(CVyrCallBackManager* callback);
    // Ends the platform session: no more platform heart-beats, connection closed.
    void LogOff();
    // A framed {"id","msgType","realm"} heart-beat; false when it cannot be built.
    static bool BuildHeartBeat(int msgType, int realm, PacketBuilder& out);
    // The look-up object, made by SdkLogin on first use.
    NSGetServerByHttp* GetServer();

    bool IsLoginBusy() const { return m_bLoginBusy.load(); }
    bool IsLogined() const { return m_bLogined.load(); }
    // True once the heart-beat thread exists (after the first successful log-in).
    bool HeartBeatStarted();

    // Heart-beat period (10,000 ms); tests shorten it.
    void SetHeartBeatIntervalMs(uint32_t ms) { m_nHeartBeatIntervalMs.store(ms); }
    uint32_t HeartBeatIntervalMs() const { return m_nHeartBeatIntervalMs.load(); }

    // Called by the heart-beat thread on every beat round with the built relay
    // heart-beat (msgType 0, realm 2); the sender sends it on the relay
    // connection only while video is received. Installed by the play side; once
    // this returns, the previous sender is not running any more.
    using RelayHeartBeatSender = std::function<void(const PacketBuilder& frame)>;
    void SetRelayHeartBeatSender(RelayHeartBeatSender sender);

    // ---- play side (CVyrPlayManagerPlay.cpp) ----
    // Main thread. One play at a time: a start while a play runs, or while a
    // stop has not yet released the play, is ignored.
    void StartPlay(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback);
    void SetCallback(CVyrCallBackManager* callback);
    void StopPlay(CVyrCallBackManager* callback);
    void PtzControl(int code);

    // A play has been started and not yet stopped.
    bool IsPlaying() const { return m_bPlaying.load(); }
    // A stop has begun and not yet released the play (just before its report).
    bool IsStopping() const { return m_bStopping.load(); }
    // The play running now, or the last one (until the next start); null before the first.
    std::shared_ptr<const PlaySession> Session() const { return CurrentSession(); }

    // The stop's settle time (500 ms); tests shorten it.
    void SetStopSettleMs(uint32_t ms) { m_nStopSettleMs.store(ms); }
    // Stops a play at once and waits for every play thread (process exit).
    void ShutdownPlay();

private:
    CVyrPlayManager();

    // ---- play side internals (CVyrPlayManagerPlay.cpp) ----
    static void* ThreadStopPlay(void* self);
    std::shared_ptr<PlaySession> CurrentSession() const;

    std::atomic<bool> m_bPlaying{false};
    std::atomic<bool> m_bStopping{false};
    mutable std::mutex m_sessionMutex;
    std::shared_ptr<PlaySession> m_session;  // under m_sessionMutex
    std::atomic<CVyrCallBackManager*> m_pStopCallBack{nullptr};
    std::unique_ptr<CVyrThread> m_pStopThread;
    std::atomic<uint32_t> m_nStopSettleMs{500};
    bool m_bRelaySenderSet = false;  // main thread

    // ---- sign-in side internals (CVyrPlayManager.cpp) ----
    static void* LoginThreadProc(void* self);
    static void* HeartBeatThreadProc(void* self);
    void StartHeartBeat();
    void SendRelayHeartBeat(const PacketBuilder& frame);

    std::unique_ptr<CVyrThread> m_pLoginThread;
    std::atomic<bool> m_bLoginBusy{false};
    std::atomic<CVyrCallBackManager*> m_pLoginCallBack{nullptr};
    std::unique_ptr<NSGetServerByHttp> m_pGetServer;
    std::unique_ptr<CVyrThread> m_pHeartThread;
    std::mutex m_heartStartMutex;
    std::atomic<bool> m_bQuit{false};
    std::atomic<bool> m_bLogined{false};
    std::atomic<uint32_t> m_nHeartBeatIntervalMs{10000};
    std::mutex m_relaySenderMutex;
    RelayHeartBeatSender m_relayHeartBeatSender;

    // Declared last, so destroyed first: at exit the play threads end (and the
    // main loop releases whoever waits for it) before the parts they use go.
    struct PlayShutdown {
        CVyrPlayManager* owner;
        ~PlayShutdown();
    };
    PlayShutdown m_playShutdown{this};
};
