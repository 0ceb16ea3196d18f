// Play side of the play manager: starting a play on the play thread, stopping
// it on a stop thread, switching the screen's callback, PTZ commands.
//
// Order of a stop: the play thread is joined first, because until it ends it
// may still start the decoder or the receiver; only then are the decoder and
// the receiver stopped, the queue emptied and the decoder released. While a
// stop runs (m_bStopping) no new play is accepted.
//
// A play fails (the screen hears it once) when the decoder cannot be opened,
// when the relay cannot be reached at its recorded address nor at the one the
// platform names for the camera, and when the relay closes the connection and
// that refresh does not bring the play back: a closed relay is refreshed once
// per play, on the receive thread.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/PlatformReply.h"
#include "VyrSDK/VyrService/Internal/ReceiveFromTcp.h"
#include "VyrSDK/VyrService/Internal/VyrTime.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

constexpr int kTries = 3;
constexpr int kRelaySendTimeoutSec = 1;
constexpr const char* kRelayAccessCode = "vqj";

bool Frame(const nlohmann::ordered_json& j, PacketBuilder& out) {
    std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return out.Build(PacketBuilder::kTypeJson, text.data(), static_cast<int>(text.size()));
}

bool BuildRequest(const std::string& cameraId, PacketBuilder& out) {
    // The camera id as the screens hold it (UTF-8; other bytes read as GB 18030).
    std::optional<std::string> id = RequestText(cameraId);
    if (!id) return false;
    nlohmann::ordered_json j;
    j["id"] = static_cast<int32_t>(Global::Instance()->RequestId());
    j["msgType"] = 1;
    j["realm"] = 2;
    j["params"] = {{"pwd", kRelayAccessCode}, {"sxtId", *id}};
    return Frame(j, out);
}

}  // namespace

bool CVyrPlayManager::BuildPlayRequest(const std::string& cameraId, PacketBuilder& out) {
    return BuildRequest(cameraId, out);
}

bool CVyrPlayManager::BuildHistoryPlayRequest(PacketBuilder& out) {
    return BuildRequest(Global::Instance()->m_strHistorySxtId, out);
}

bool CVyrPlayManager::BuildPtzRequest(int code, PacketBuilder& out) {
    nlohmann::ordered_json j;
    j["id"] = static_cast<int32_t>(Global::Instance()->RequestId());
    j["msgType"] = 8;
    j["realm"] = 2;
    j["params"] = {{"active", code}, {"speed", 3}};
    return Frame(j, out);
}

void CVyrPlayManager::CreateParts() {
    if (m_bPartsCreated) return;
    m_pQueue = std::make_shared<CVyrQueueData>();
    m_pReceiveFromFile = std::make_shared<ReceiveFromTcp>(m_pQueue.get(), &m_nFps);
    m_pH264Decode = std::make_shared<CVYRH264Decode>(m_pQueue.get(), &m_nFps);
    m_pReceiveFromFile->SetOnClosed([this] { return RelayClosed(); });
    std::weak_ptr<ReceiveFromTcp> receiver = m_pReceiveFromFile;
    SetRelayHeartBeatSender([receiver](const PacketBuilder& frame) {
        auto r = receiver.lock();
        if (r && r->SendOnRelay(frame.Data(), frame.Size(), kRelaySendTimeoutSec)) {
            std::printf("Send Tcp data heartbreak\n");
        }
    });
    m_bPartsCreated = true;
}

void CVyrPlayManager::StartPlay(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback) {
    if (m_bPlaying.load() || m_bStopping.load()) return;
    m_sxt = sxt;
    m_bHistory = isHistory;
    m_bRelayRefreshed.store(false);
    m_pPlayCallBack.store(callback);
    CreateParts();
    m_pH264Decode->SetCallback(callback);
    m_pReceiveFromFile->SetCallback(callback);
    m_pReceiveFromFile->SetHistory(isHistory);
    if (!m_pPlayThread) m_pPlayThread = std::make_unique<CVyrThread>(&CVyrPlayManager::ThreadPlay, this);
    m_bPlaying.store(true);
    if (m_pPlayThread->Start() != 0) m_bPlaying.store(false);
}

void* CVyrPlayManager::ThreadPlay(void* self) {
    auto* pm = static_cast<CVyrPlayManager*>(self);
    std::printf("start  decode.\n");
    if (!pm->m_pH264Decode->StartDecode()) {
        // Nothing could be shown: the relay is not asked for the stream.
        pm->ReportPlayFailure(kVyrPlayNoDecoder);
        return nullptr;
    }
    pm->ConnectAndRequestPlay();
    return nullptr;
}

void CVyrPlayManager::ConnectAndRequestPlay() {
    PacketBuilder request;
    std::string host;
    int port = 0;
    bool built;
    if (!m_bHistory) {
        built = BuildPlayRequest(m_sxt.m_strCameraId, request);
        host = m_sxt.m_strTranspondIP;
        // A port no connection can use (never wrapped into one that can) fails the connect.
        port = m_sxt.m_nTranspondPort > 0 && m_sxt.m_nTranspondPort <= 65535 ? static_cast<int>(m_sxt.m_nTranspondPort) : 0;
        std::printf("connect to %s:%d request play.\n", host.c_str(), port);
    } else {
        built = BuildHistoryPlayRequest(request);
        host = Global::Instance()->m_strHistoryServerIp;
        port = Global::Instance()->m_nHistoryServerPort;
        std::printf("connect to %s:%d request histroy play.\n", host.c_str(), port);
    }
    if (!built) {
        ReportPlayFailure(kVyrPlayRelayFailed);
        return;
    }
    if (TryRequestPlay(host, port, request, false)) {
        m_pReceiveFromFile->StartThread();
        return;
    }
    if (m_bQuit.load()) return;

    // The recorded relay did not take the request: ask the platform where the
    // camera is relayed now. The new address serves these tries only.
    std::string freshHost;
    int32_t freshPort = -1;
    if (!SdkGetSxtInfoById(m_sxt.m_strCameraId, freshHost, freshPort)) {
        ReportPlayFailure(kVyrPlayRelayFailed);
        return;
    }
    if (TryRequestPlay(freshHost, freshPort, request, false)) {
        m_pReceiveFromFile->StartThread();
        return;
    }
    if (!m_bQuit.load()) ReportPlayFailure(kVyrPlayRelayFailed);
}

// Up to three tries at one address; true once the play request went out. The
// tries of a start run to their end even when a stop comes (the stop waits for
// them); those of a refresh end with the play.
bool CVyrPlayManager::TryRequestPlay(const std::string& host, int port, const PacketBuilder& request,
                                     bool stopEndsTries) {
    for (int i = 0; i < kTries; ++i) {
        if (m_bQuit.load() || (stopEndsTries && !m_bPlaying.load())) return false;
        if (m_pReceiveFromFile->ConnectAndSend(host, port, request.Data(), request.Size())) {
            std::printf("Start Receive from net:port =%d\n", port);
            return true;
        }
    }
    return false;
}

// The receive thread: the relay closed the play's connection. As at the start,
// the platform names the camera's relay now, and the request goes there (once
// per play; a history play has no relay to ask for). A stop meanwhile ends it
// without a report.
bool CVyrPlayManager::RelayClosed() {
    if (!m_bPlaying.load() || m_bQuit.load()) return false;
    if (m_bHistory || m_bRelayRefreshed.exchange(true)) {
        ReportPlayFailure(kVyrPlayRelayFailed);
        return false;
    }
    std::printf("relay closed, asking for the camera's relay.\n");
    PacketBuilder request;
    std::string host;
    int32_t port = -1;
    if (BuildPlayRequest(m_sxt.m_strCameraId, request) && SdkGetSxtInfoById(m_sxt.m_strCameraId, host, port) &&
        TryRequestPlay(host, port, request, true))
        return true;
    if (m_bPlaying.load() && !m_bQuit.load()) ReportPlayFailure(kVyrPlayRelayFailed);
    return false;
}

void CVyrPlayManager::ReportPlayFailure(int code) {
    if (CVyrCallBackManager* cb = m_pPlayCallBack.load()) PostImageParam(cb, code);
}

void CVyrPlayManager::SetCallback(CVyrCallBackManager* callback) {
    if (!m_bPlaying.load()) return;
    m_pPlayCallBack.store(callback);
    m_pH264Decode->SetCallback(callback);
    m_pReceiveFromFile->SetCallback(callback);
}

void CVyrPlayManager::PtzControl(int code) {
    if (!m_pReceiveFromFile || !m_pReceiveFromFile->IsReceiving()) return;
    PacketBuilder frame;
    if (!BuildPtzRequest(code, frame)) return;
    // No reply comes; a failed send changes nothing for the screen.
    m_pReceiveFromFile->SendOnRelay(frame.Data(), frame.Size(), kRelaySendTimeoutSec);
}

void CVyrPlayManager::StopPlay(CVyrCallBackManager* callback) {
    if (!m_bPlaying.load()) return;
    m_pStopCallBack.store(callback);
    m_bStopping.store(true);
    m_bPlaying.store(false);
    if (!m_pStopThread) m_pStopThread = std::make_unique<CVyrThread>(&CVyrPlayManager::ThreadStopPlay, this);
    if (m_pStopThread->Start() != 0) {
        std::printf("CVyrPlayManager::StopPlay no stop thread.\n");
        m_bStopping.store(false);
    }
}

void* CVyrPlayManager::ThreadStopPlay(void* self) {
    auto* pm = static_cast<CVyrPlayManager*>(self);
    std::printf("CVyrPlayManager::ThreadStopPlay in .\n");
    std::printf("stop decode.\n");
    // The play thread first: it may still be about to start the decoder or the
    // receiver, whose stops would otherwise come too early and miss them.
    if (pm->m_pPlayThread) pm->m_pPlayThread->Join();
    std::printf("stop WaitThreadStop.\n");
    // Joins the decode thread, after the main thread has taken a picture being posted.
    pm->m_pH264Decode->Stop();
    pm->m_pReceiveFromFile->Stop();
    pm->m_pQueue->Clear();
    pm->m_bPlaying.store(false);
    SleepMs(pm->m_nStopSettleMs.load());
    pm->m_pH264Decode->ReleaseH264();
    // The parts are free again: the stop callback may start the next camera.
    pm->m_bStopping.store(false);
    if (CVyrCallBackManager* cb = pm->m_pStopCallBack.load()) PostStop(cb);
    std::printf("stop Finish *************.\n");
    return nullptr;
}

void CVyrPlayManager::ShutdownPlay() {
    if (!m_bPartsCreated) return;
    SetRelayHeartBeatSender(nullptr);
    // A stop under way finishes first (its waits on the main loop are released
    // by the loop's shutdown); then whatever still plays is stopped here.
    if (m_pStopThread) m_pStopThread->Join();
    m_bPlaying.store(false);
    if (m_pPlayThread) m_pPlayThread->Join();
    m_pH264Decode->Stop();
    m_pReceiveFromFile->Stop();
    m_pQueue->Clear();
    m_pH264Decode->ReleaseH264();
    m_bStopping.store(false);
}

CVyrPlayManager::PlayShutdown::~PlayShutdown() {
    // At exit nobody pumps the main loop any more: release the threads that
    // wait for it (a picture or a stop report), or joining them would hang.
    if (owner->m_bPartsCreated) kit::RunLoop::main().shutdown();
    owner->m_bQuit.store(true);
    owner->ShutdownPlay();
}
