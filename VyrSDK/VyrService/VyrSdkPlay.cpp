// Entry points of live video: forwards to the play manager and Global, and the
// keeper of the shared callback records.
//
// The play manager holds plain pointers to its records and reports to the
// play's record from its threads until a stop has joined them; the stop's own
// report is the last one. So the records handed over shared are kept here, on
// the main thread, until the report of the stop that ends their play: every
// stop the manager takes goes through a record of this file, which passes the
// report on to the caller's record and then lets the play's records go.
#include <cstdint>
#include <map>
#include <vector>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

using Record = std::shared_ptr<CVyrCallBackManager>;

// Main thread only.
struct Kept {
    // Records of the play that runs now.
    std::vector<Record> playing;
    // Records of plays whose stop has not reported yet, by stop.
    std::map<uint64_t, std::vector<Record>> stopping;
    uint64_t nextStop = 1;
};

// Never destroyed: at exit the play threads may still read their records
// until the play manager has joined them.
Kept& kept() {
    static Kept& k = *new Kept;
    return k;
}

void KeepForPlay(Record record) {
    if (!record || !CVyrPlayManager::GetInstance()->m_bPlaying.load()) return;
    auto& playing = kept().playing;
    for (const Record& r : playing)
        if (r == record) return;
    playing.push_back(std::move(record));
}

void StopThrough(Record caller) {
    CVyrPlayManager* pm = CVyrPlayManager::GetInstance();
    // Not playing: the manager ignores the stop and never reports to it.
    if (!pm->m_bPlaying.load()) {
        pm->StopPlay(caller.get());
        return;
    }
    Kept& k = kept();
    const uint64_t id = k.nextStop++;
    CVyrCallBackManager* target = caller.get();
    auto relay = std::make_shared<CVyrCallBackManager>(
        target ? target->m_target : nullptr, CVyrCallBackManager::StopSelector([target, id] {
            if (target) {
                if (auto* sel = std::get_if<CVyrCallBackManager::StopSelector>(&target->m_selFirst); sel && *sel)
                    (*sel)();
            }
            // This report runs inside one of the kept records: they go after it.
            kit::RunLoop::main().post([id] { kept().stopping.erase(id); });
        }));
    std::vector<Record> batch = std::move(k.playing);
    k.playing.clear();
    if (caller) batch.push_back(std::move(caller));
    batch.push_back(relay);
    k.stopping.emplace(id, std::move(batch));
    pm->StopPlay(relay.get());
}

}  // namespace

void SdkStartMonitoring(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback) {
    CVyrPlayManager::GetInstance()->StartPlay(sxt, isHistory, callback);
}

void SdkStartMonitoring(const VyrNetTreeSXT& sxt, bool isHistory, std::shared_ptr<CVyrCallBackManager> callback) {
    SdkStartMonitoring(sxt, isHistory, callback.get());
    KeepForPlay(std::move(callback));
}

void SdkSetPlayCallback(CVyrCallBackManager* callback) { CVyrPlayManager::GetInstance()->SetCallback(callback); }

void SdkSetPlayCallback(std::shared_ptr<CVyrCallBackManager> callback) {
    SdkSetPlayCallback(callback.get());
    KeepForPlay(std::move(callback));
}

// A caller's record is not owned here: the empty owner keeps nothing alive.
void SdkStopPlayVideo(CVyrCallBackManager* callback) { StopThrough(Record(Record(), callback)); }

void SdkStopPlayVideo(std::shared_ptr<CVyrCallBackManager> callback) { StopThrough(std::move(callback)); }

void SdkPtzControl(int code) { CVyrPlayManager::GetInstance()->PtzControl(code); }

void SdkSetPictureFormat(VyrPictureFormat format) { Global::Instance()->SetPictureFormat(format); }

FrameHeader SdkGetFrameInfo() { return Global::Instance()->LiveFrameHeader(); }
