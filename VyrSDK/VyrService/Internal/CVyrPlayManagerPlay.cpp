// Play side of the play manager: each play a PlaySession, started on the main
// thread, stopped on a stop thread; switching the screen's callback, PTZ
// commands, the relay heart-beat.
//
// Order of a stop: the play thread is joined first, because until it ends it
// may still start the decoder or the receiver; only then are the decoder and
// the receiver stopped, the queue emptied and the decoder released. While a
// stop runs (m_bStopping) no new play is accepted.
#include <cstdio>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/PlaySession.h"
#include "VyrSDK/VyrService/Internal/VyrTime.h"
#include "platform/kit/runtime/RunLoop.h"

std::shared_ptr<PlaySession> CVyrPlayManager::CurrentSession() const {
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_session;
}

void CVyrPlayManager::StartPlay(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback) {
    if (m_bPlaying.load() || m_bStopping.load()) return;
    auto session = std::make_shared<PlaySession>(sxt, isHistory, callback);
    {
        // The last play's session goes here (its threads have all ended).
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_session = session;
    }
    if (!m_bRelaySenderSet) {
        // Once: installing waits for a heart-beat being sent.
        m_bRelaySenderSet = true;
        SetRelayHeartBeatSender([this](const PacketBuilder& frame) {
            std::shared_ptr<PlaySession> s = CurrentSession();
            if (s && s->SendOnRelay(frame)) std::printf("Send Tcp data heartbreak\n");
        });
    }
    m_bPlaying.store(true);
    if (!session->Start()) m_bPlaying.store(false);
}

void CVyrPlayManager::SetCallback(CVyrCallBackManager* callback) {
    if (!m_bPlaying.load()) return;
    if (std::shared_ptr<PlaySession> s = CurrentSession()) s->SetCallback(callback);
}

void CVyrPlayManager::PtzControl(int code) {
    if (std::shared_ptr<PlaySession> s = CurrentSession()) s->SendPtz(code);
}

void CVyrPlayManager::StopPlay(CVyrCallBackManager* callback) {
    if (!m_bPlaying.load()) return;
    m_pStopCallBack.store(callback);
    m_bStopping.store(true);
    m_bPlaying.store(false);
    if (std::shared_ptr<PlaySession> s = CurrentSession()) s->EndRequested();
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
    std::shared_ptr<PlaySession> session = pm->CurrentSession();
    // Waits for the play thread first: it may still be about to start the
    // decoder or the receiver, whose stops would otherwise come too early and
    // miss them (so a stop during the tries waits for them).
    if (session) session->EndPlayThread();
    std::printf("stop WaitThreadStop.\n");
    // Waits for the decode thread, after the main thread has taken a picture
    // being posted, then for the receive thread.
    if (session) session->StopParts();
    pm->m_bPlaying.store(false);
    // Waits the settle time every stop has (500 ms): the next play, which the
    // stop report may start, reaches a relay no sooner than that after this
    // one left it.
    SleepMs(pm->m_nStopSettleMs.load());
    if (session) session->Release();
    // The play is released: the stop callback may start the next camera.
    pm->m_bStopping.store(false);
    // Waits for the main thread to take the report.
    if (CVyrCallBackManager* cb = pm->m_pStopCallBack.load()) PostStop(cb);
    std::printf("stop Finish *************.\n");
    return nullptr;
}

void CVyrPlayManager::ShutdownPlay() {
    std::shared_ptr<PlaySession> session = CurrentSession();
    if (!session) return;
    SetRelayHeartBeatSender(nullptr);
    // The play's tries give up; a stop under way finishes first (its waits on
    // the main loop are released by the loop's shutdown); then whatever still
    // plays is stopped here.
    session->Abandon();
    if (m_pStopThread) m_pStopThread->Join();
    m_bPlaying.store(false);
    // Waits for the play's threads as a stop does, in the same order.
    session->EndPlayThread();
    session->StopParts();
    session->Release();
    m_bStopping.store(false);
}

CVyrPlayManager::PlayShutdown::~PlayShutdown() {
    // At exit nobody pumps the main loop any more: release the threads that
    // wait for it (a picture or a stop report), or joining them would hang.
    if (owner->CurrentSession()) kit::RunLoop::main().shutdown();
    owner->m_bQuit.store(true);
    owner->ShutdownPlay();
}
