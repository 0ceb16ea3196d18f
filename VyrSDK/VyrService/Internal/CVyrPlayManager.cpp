// Sign-in side of the play manager: log-in thread, heart-beat thread, log-off.
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/MessageTypes.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/Internal/VyrTime.h"
#include "VyrSDK/VyrService/NSGetServerByHttp.h"
#include "VyrSDK/VyrService/VyrUtilities.h"
#include "platform/kit/runtime/RunLoop.h"

CVyrPlayManager* CVyrPlayManager::GetInstance() {
    static CVyrPlayManager instance;
    return &instance;
}

CVyrPlayManager::CVyrPlayManager() {
    // Made first, destroyed after this object: the threads below use them.
    Global::Instance();
    PlatformClient::Instance();
}

CVyrPlayManager::~CVyrPlayManager() {
    m_bQuit.store(true);
    // At exit no exchange may hold the platform lock: cut the running one short
    // and refuse new connections, so the log-in and heart-beat threads end
    // within a connect time-out at most.
    PlatformClient::Instance().Abort();
    if (m_pLoginThread) {
        // A log-in thread may be handing its result to the main thread, which
        // is this one and pumps no more: release it, then wait for the thread.
        if (m_pLoginThread->IsRunning()) kit::RunLoop::main().shutdown();
        m_pLoginThread->Join();
    }
    std::unique_ptr<CVyrThread> heart;
    {
        std::lock_guard<std::mutex> lock(m_heartStartMutex);
        heart = std::move(m_pHeartThread);
    }
    // Waits for the heart-beat thread, which uses this object: it sees m_bQuit
    // within one 200-ms poll, its exchange having been cut short above.
    if (heart) heart->Join();
}

NSGetServerByHttp* CVyrPlayManager::GetServer() {
    if (!m_pGetServer) m_pGetServer = std::make_unique<NSGetServerByHttp>();
    return m_pGetServer.get();
}

void CVyrPlayManager::StartLogin(CVyrCallBackManager* callback) {
    if (m_bLoginBusy.load()) return;
    m_pLoginCallBack.store(callback);
    Global::Instance()->FreeTree();
    if (!m_pLoginThread) m_pLoginThread = std::make_unique<CVyrThread>(&CVyrPlayManager::LoginThreadProc, this);
    // Busy before the thread starts: a thread that fails at once clears it
    // itself, and must not find it set again afterwards.
    m_bLoginBusy.store(true);
    if (m_pLoginThread->Start() != 0) {
        m_bLoginBusy.store(false);
        // On the main thread already: runs at once.
        if (callback) PostIntResult(callback, -1);
    }
}

void* CVyrPlayManager::LoginThreadProc(void* self) {
    auto* pm = static_cast<CVyrPlayManager*>(self);
    int code = -1;
    Global* g = Global::Instance();
    // Judged for the server being asked: one on loopback needs no network.
    if (VyrUtilities::IsConnectedToNetwork(g->ServerIp())) {
        PlatformClient::Instance().SetServer(g->ServerIp(), std::atoi(g->ServerPort().c_str()));
        code = PlatformClient::Instance().Login();
    }
    CVyrCallBackManager* callback = pm->m_pLoginCallBack.load();
    pm->m_bLoginBusy.store(false);
    // Signed in before the screen hears it: what it does on the code (or a
    // log-out right after) then sees the state the code reports.
    if (code == 0) pm->m_bLogined.store(true);
    // Waits for the main thread to take the code, holding no lock: the screen
    // asks the platform for the messaging account from there, at once.
    if (callback) PostIntResult(callback, code);
    if (code == 0) pm->StartHeartBeat();
    return nullptr;
}

void CVyrPlayManager::StartHeartBeat() {
    std::lock_guard<std::mutex> lock(m_heartStartMutex);
    if (m_pHeartThread || m_bQuit.load()) return;
    m_pHeartThread = std::make_unique<CVyrThread>(&CVyrPlayManager::HeartBeatThreadProc, this);
    m_pHeartThread->Start();
}

bool CVyrPlayManager::HeartBeatStarted() {
    std::lock_guard<std::mutex> lock(m_heartStartMutex);
    return m_pHeartThread != nullptr;
}

bool CVyrPlayManager::BuildHeartBeat(int msgType, int realm, PacketBuilder& out) {
    nlohmann::ordered_json j;
    j["id"] = static_cast<int32_t>(Global::Instance()->RequestId());
    j["msgType"] = msgType;
    j["realm"] = realm;
    std::string text = j.dump();
    return out.Build(PacketBuilder::kTypeJson, text.data(), static_cast<int>(text.size()));
}

void* CVyrPlayManager::HeartBeatThreadProc(void* self) {
    auto* pm = static_cast<CVyrPlayManager*>(self);
    // Intervals on the monotonic clock: setting the system time must not
    // stop or flood the heart-beats.
    uint64_t last = SteadyMs();
    bool first = true;
    while (!pm->m_bQuit.load()) {
        uint64_t elapsed = SteadyMs() - last;
        if (first || elapsed >= pm->m_nHeartBeatIntervalMs.load()) {
            first = false;
            PacketBuilder platformBeat;
            if (pm->m_bLogined.load() && BuildHeartBeat(kPlatformHeartBeat, 11, platformBeat)) {
                PlatformClient::Instance().SendHeartBeat(platformBeat, &pm->m_bLogined);
            }
            PacketBuilder relayBeat;
            if (BuildHeartBeat(kRelayHeartBeat, 2, relayBeat)) pm->SendRelayHeartBeat(relayBeat);
            last = SteadyMs();
        }
        // Polls five times a second instead of sleeping a whole period, so that
        // exit (m_bQuit) ends the thread within 200 ms.
        SleepMs(200);
    }
    return nullptr;
}

void CVyrPlayManager::SetRelayHeartBeatSender(RelayHeartBeatSender sender) {
    std::lock_guard<std::mutex> lock(m_relaySenderMutex);
    m_relayHeartBeatSender = std::move(sender);
}

void CVyrPlayManager::SendRelayHeartBeat(const PacketBuilder& frame) {
    // Called under the lock, so that once SetRelayHeartBeatSender returns the
    // old sender is no longer running.
    std::lock_guard<std::mutex> lock(m_relaySenderMutex);
    if (m_relayHeartBeatSender) m_relayHeartBeatSender(frame);
}

void CVyrPlayManager::LogOff() {
    m_bLogined.store(false);
    PlatformClient::Instance().Close();
}
