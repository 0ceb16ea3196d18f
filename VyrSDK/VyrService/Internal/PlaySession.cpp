// One play of one camera. Its play thread opens the decoder, then connects to
// the camera's relay and sends the play request: three tries at the recorded
// address, then the platform is asked where the camera is relayed now and
// three more tries go there. A relay that closes the connection later is
// asked for again the same way, once per play, on the receive thread.
//
// A play fails (the screen hears it once, on the thread that finds it) when
// the decoder cannot be opened, when no try reaches the relay, and when the
// relay closed and that refresh did not bring the play back. A failed play
// stays started until it is stopped.
#include "VyrSDK/VyrService/Internal/PlaySession.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVYRH264Decode.h"
#include "VyrSDK/VyrService/Internal/CVyrQueueData.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/MessageTypes.h"
#include "VyrSDK/VyrService/Internal/PlatformReply.h"
#include "VyrSDK/VyrService/Internal/ReceiveFromTcp.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"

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
    j["msgType"] = kRelayPlay;
    j["realm"] = 2;
    j["params"] = {{"pwd", kRelayAccessCode}, {"sxtId", *id}};
    return Frame(j, out);
}

}  // namespace

PlaySession::PlaySession(const VyrNetTreeSXT& camera, bool history, CVyrCallBackManager* callback)
    : m_sxt(camera),
      m_bHistory(history),
      m_pPlayCallBack(callback),
      m_queue(std::make_unique<CVyrQueueData>()),
      m_receiver(std::make_unique<ReceiveFromTcp>(m_queue.get(), &m_nFps)),
      m_decoder(std::make_unique<CVYRH264Decode>(m_queue.get(), &m_nFps)) {
    m_decoder->SetCallback(callback);
    m_receiver->SetCallback(callback);
    m_receiver->SetHistory(history);
    m_receiver->SetOnClosed([this] { return RelayClosed(); });
}

PlaySession::~PlaySession() {
    // A session is let go once stopped; should one go still running (the
    // process exits), nothing of it may outlive it.
    Abandon();
    EndPlayThread();
    StopParts();
}

bool PlaySession::BuildPlayRequest(const std::string& cameraId, PacketBuilder& out) {
    return BuildRequest(cameraId, out);
}

bool PlaySession::BuildHistoryPlayRequest(PacketBuilder& out) {
    return BuildRequest(Global::Instance()->m_strHistorySxtId, out);
}

bool PlaySession::BuildPtzRequest(int code, PacketBuilder& out) {
    nlohmann::ordered_json j;
    j["id"] = static_cast<int32_t>(Global::Instance()->RequestId());
    j["msgType"] = kRelayPtz;
    j["realm"] = 2;
    j["params"] = {{"active", code}, {"speed", 3}};
    return Frame(j, out);
}

PlaySession::Report PlaySession::GetReport() const {
    Report r;
    r.attempts = m_receiver->Attempts();
    r.closures = m_receiver->Closures();
    r.retries = m_receiver->Retries();
    r.videoFrames = m_receiver->VideoFrames();
    r.pictures = m_decoder->PicturesShown();
    r.queueLength = m_queue->QLength();
    r.fps = m_nFps.load();
    r.receiving = m_receiver->IsReceiving();
    r.reading = m_receiver->IsReading();
    r.decoding = m_decoder->IsDecoding();
    return r;
}

bool PlaySession::Start() { return m_playThread.Start() == 0; }

void PlaySession::SetCallback(CVyrCallBackManager* callback) {
    m_pPlayCallBack.store(callback);
    m_decoder->SetCallback(callback);
    m_receiver->SetCallback(callback);
}

void PlaySession::SendPtz(int code) {
    if (!m_receiver->IsReceiving()) return;
    PacketBuilder frame;
    if (!BuildPtzRequest(code, frame)) return;
    // No reply comes; a failed send changes nothing for the screen.
    m_receiver->SendOnRelay(frame.Data(), frame.Size(), kRelaySendTimeoutSec);
}

bool PlaySession::SendOnRelay(const PacketBuilder& frame) {
    return m_receiver->SendOnRelay(frame.Data(), frame.Size(), kRelaySendTimeoutSec);
}

void PlaySession::Abandon() {
    m_bQuit.store(true);
    m_bEnding.store(true);
}

void PlaySession::EndPlayThread() { m_playThread.Join(); }

void PlaySession::StopParts() {
    m_decoder->Stop();
    m_receiver->Stop();
    m_queue->Clear();
}

void PlaySession::Release() { m_decoder->ReleaseH264(); }

void* PlaySession::ThreadPlay(void* self) {
    auto* s = static_cast<PlaySession*>(self);
    std::printf("start  decode.\n");
    if (!s->m_decoder->StartDecode()) {
        // Nothing could be shown: the relay is not asked for the stream.
        s->ReportPlayFailure(kVyrPlayNoDecoder);
        return nullptr;
    }
    s->ConnectAndRequestPlay();
    return nullptr;
}

void PlaySession::ConnectAndRequestPlay() {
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
        m_receiver->StartThread();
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
        m_receiver->StartThread();
        return;
    }
    if (!m_bQuit.load()) ReportPlayFailure(kVyrPlayRelayFailed);
}

// Up to three tries at one address; true once the play request went out. The
// tries of a start run to their end even when a stop comes (the stop waits for
// them); those of a refresh end with the play.
bool PlaySession::TryRequestPlay(const std::string& host, int port, const PacketBuilder& request, bool endEndsTries) {
    for (int i = 0; i < kTries; ++i) {
        if (m_bQuit.load() || (endEndsTries && m_bEnding.load())) return false;
        if (m_receiver->ConnectAndSend(host, port, request.Data(), request.Size())) {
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
bool PlaySession::RelayClosed() {
    if (m_bEnding.load()) return false;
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
    if (!m_bEnding.load()) ReportPlayFailure(kVyrPlayRelayFailed);
    return false;
}

void PlaySession::ReportPlayFailure(int code) {
    if (CVyrCallBackManager* cb = m_pPlayCallBack.load()) PostImageParam(cb, code);
}
