#pragma once
// The SDK's single object for the sign-in and for playing a camera.
//
// Sign-in side (CVyrPlayManager.cpp): the log-in thread, the heart-beat thread
// and log-off. Play side (CVyrPlayManagerPlay.cpp, with the frame queue, the
// relay receiver and the decoder): StartPlay, SetCallback, StopPlay,
// PtzControl. The two halves meet in two places only: the heart-beat thread
// sends the relay heart-beat through the sender that the play side installs
// (SetRelayHeartBeatSender), and the destructor lets both halves wind down.
//
// Threads: StartLogin, LogOff and the play entry points run on the main thread;
// LoginThreadProc on the log-in thread; HeartBeatThreadProc on the one heart-beat
// thread (started after the first successful log-in). The flags are atomic.
// The log-in thread holds no lock while it waits for the main thread to take
// its result.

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
class CVyrQueueData;
class CVYRH264Decode;
class ReceiveFromTcp;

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
    void StartPlay(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback);
    void SetCallback(CVyrCallBackManager* callback);
    void StopPlay(CVyrCallBackManager* callback);
    void PtzControl(int code);

    // Play-side fields (owned by the play side; listed here so the object keeps
    // one shape). shared_ptr so that this header needs no complete types.
    std::atomic<bool> m_bPlaying{false};
    std::atomic<CVyrCallBackManager*> m_pPlayCallBack{nullptr};
    std::unique_ptr<CVyrThread> m_pPlayThread;
    std::atomic<CVyrCallBackManager*> m_pStopCallBack{nullptr};
    std::unique_ptr<CVyrThread> m_pStopThread;
    std::shared_ptr<CVyrQueueData> m_pQueue;
    std::shared_ptr<CVYRH264Decode> m_pH264Decode;
    std::shared_ptr<ReceiveFromTcp> m_pReceiveFromFile;
    bool m_bPartsCreated = false;
    VyrNetTreeSXT m_sxt;
    bool m_bHistory = false;
    std::atomic<int32_t> m_nFps{0};
    // Set by StopPlay until the stop has released the decoder (just before the
    // stop callback): a StartPlay meanwhile is ignored, since the running stop
    // would tear it down.
    std::atomic<bool> m_bStopping{false};
    // The play's relay has been refreshed after it closed (once per play).
    std::atomic<bool> m_bRelayRefreshed{false};
    // The stop's settle time (500 ms); tests shorten it.
    void SetStopSettleMs(uint32_t ms) { m_nStopSettleMs.store(ms); }
    // Stops a play at once and waits for every play thread (process exit).
    void ShutdownPlay();

private:
    // ---- play side internals (CVyrPlayManagerPlay.cpp) ----
    void CreateParts();
    static void* ThreadPlay(void* self);
    void ConnectAndRequestPlay();
    bool TryRequestPlay(const std::string& host, int port, const PacketBuilder& request, bool stopEndsTries);
    bool RelayClosed();
    void ReportPlayFailure(int code);
    static void* ThreadStopPlay(void* self);
    static bool BuildPlayRequest(const std::string& cameraId, PacketBuilder& out);
    static bool BuildHistoryPlayRequest(PacketBuilder& out);
    static bool BuildPtzRequest(int code, PacketBuilder& out);
    std::atomic<uint32_t> m_nStopSettleMs{500};

private:
    CVyrPlayManager();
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
