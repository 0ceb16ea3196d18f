// Entry points of live video: forwards to the play manager and Global, and the
// keeper of the shared callback records.
//
// The play manager holds plain pointers to its records and reports to the
// play's record from its threads until a stop has joined them; the stop's own
// report is the last one. So the records handed over shared are kept here, on
// the main thread, until the report of the stop that ends their play: every
// stop the manager takes goes through a record of this file, which passes the
// report on to the caller's record and then lets the play's records go.
//
// A screen need not wait for its stop (the stop may take a while: it waits for
// the play's tries and refresh). A start asked for while a stop is under way
// is therefore kept and made when that stop has reported (the play manager
// itself refuses it: the running stop would tear it down); a stop or a new
// callback before then applies to the kept start.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

using Record = std::shared_ptr<CVyrCallBackManager>;

struct PendingStart {
    VyrNetTreeSXT sxt;
    bool history = false;
    Record record;
};

// Main thread only.
struct Kept {
    // Records of the play that runs now.
    std::vector<Record> playing;
    // Records of plays whose stop has not reported yet, by stop.
    std::map<uint64_t, std::vector<Record>> stopping;
    uint64_t nextStop = 1;
    // A start waiting for the stop under way.
    std::optional<PendingStart> pending;
};

// Never destroyed: at exit the play threads may still read their records
// until the play manager has joined them.
Kept& kept() {
    static Kept& k = *new Kept;
    return k;
}

void KeepForPlay(Record record) {
    if (!record || !CVyrPlayManager::GetInstance()->IsPlaying()) return;
    auto& playing = kept().playing;
    for (const Record& r : playing)
        if (r == record) return;
    playing.push_back(std::move(record));
}

// A record's first selector of the stop shape, when it has one.
void ReportStop(CVyrCallBackManager* record) {
    if (!record) return;
    if (auto* sel = std::get_if<CVyrCallBackManager::StopSelector>(&record->m_selFirst); sel && *sel) (*sel)();
}

bool Stopping(CVyrPlayManager* pm) { return !pm->IsPlaying() && pm->IsStopping(); }

void Start(const VyrNetTreeSXT& sxt, bool history, Record record) {
    CVyrPlayManager* pm = CVyrPlayManager::GetInstance();
    if (Stopping(pm)) {
        if (!kept().pending) kept().pending = PendingStart{sxt, history, std::move(record)};
        return;
    }
    pm->StartPlay(sxt, history, record.get());
    KeepForPlay(std::move(record));
}

void StartPending() {
    std::optional<PendingStart>& pending = kept().pending;
    if (!pending) return;
    PendingStart start = std::move(*pending);
    pending.reset();
    Start(start.sxt, start.history, std::move(start.record));
}

void StopThrough(Record caller) {
    CVyrPlayManager* pm = CVyrPlayManager::GetInstance();
    if (!pm->IsPlaying()) {
        if (kept().pending) {
            // The play never started: it ends here, and says so as a stop does, later.
            kept().pending.reset();
            kit::RunLoop::main().post([caller] { ReportStop(caller.get()); });
            return;
        }
        // Not playing: the manager ignores the stop and never reports to it.
        pm->StopPlay(caller.get());
        return;
    }
    Kept& k = kept();
    const uint64_t id = k.nextStop++;
    CVyrCallBackManager* target = caller.get();
    auto relay = std::make_shared<CVyrCallBackManager>(
        target ? target->m_target : nullptr, CVyrCallBackManager::StopSelector([target, id] {
            ReportStop(target);
            // The parts are free: a start that waited for this stop is made now
            // (unless the report itself started a play).
            StartPending();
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

// A caller's record given by plain pointer is not owned here: the empty owner
// keeps nothing alive.
void SdkStartMonitoring(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback) {
    Start(sxt, isHistory, Record(Record(), callback));
}

void SdkStartMonitoring(const VyrNetTreeSXT& sxt, bool isHistory, std::shared_ptr<CVyrCallBackManager> callback) {
    Start(sxt, isHistory, std::move(callback));
}

void SdkSetPlayCallback(CVyrCallBackManager* callback) { SdkSetPlayCallback(Record(Record(), callback)); }

void SdkSetPlayCallback(std::shared_ptr<CVyrCallBackManager> callback) {
    if (kept().pending && Stopping(CVyrPlayManager::GetInstance())) {
        kept().pending->record = std::move(callback);
        return;
    }
    CVyrPlayManager::GetInstance()->SetCallback(callback.get());
    KeepForPlay(std::move(callback));
}

void SdkStopPlayVideo(CVyrCallBackManager* callback) { StopThrough(Record(Record(), callback)); }

void SdkStopPlayVideo(std::shared_ptr<CVyrCallBackManager> callback) { StopThrough(std::move(callback)); }

void SdkPtzControl(int code) { CVyrPlayManager::GetInstance()->PtzControl(code); }

void SdkSetPictureFormat(VyrPictureFormat format) { Global::Instance()->SetPictureFormat(format); }

FrameHeader SdkGetFrameInfo() { return Global::Instance()->LiveFrameHeader(); }
