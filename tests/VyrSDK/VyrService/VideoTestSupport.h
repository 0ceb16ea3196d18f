#pragma once
// Helpers of the live-video tests: frames from the relay simulator's wire
// code, a bounded wait for worker threads, and a play screen that records
// what the SDK reports to it.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VyrSDK/VyrService/CVyrCallBackManager.h"
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/FrameHeader.h"
#include "VyrSDK/VyrService/Internal/PacketBuilder.h"
#include "VyrSDK/VyrService/Internal/PlaySession.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/RunLoop.h"
#include "sim/relay/RelayWire.h"
#include "tests/support/Wait.h"

namespace videotest {

inline CVyrPlayManager* Manager() { return CVyrPlayManager::GetInstance(); }

// What the play running now (or the last one) reports; nothing before the first play.
inline PlaySession::Report Report() {
    std::shared_ptr<const PlaySession> session = Manager()->Session();
    return session ? session->GetReport() : PlaySession::Report{};
}

// A video frame whose H.264 data is `dataLen` bytes of `fill`.
inline std::string VideoFrame(int dataLen, bool key = false, char fill = 'v', uint32_t sequence = 0) {
    sim::RelayVideoHeader h;
    h.sequence = sequence;
    h.width = 176;
    h.height = 144;
    h.key = key;
    h.fps = 25;
    return sim::RelayWire::videoFrame(h, std::string(size_t(dataLen), fill));
}

inline std::string PlayRequestJson(const std::string& camera) {
    return "{\"id\":1,\"msgType\":1,\"realm\":2,\"params\":{\"pwd\":\"vqj\",\"sxtId\":\"" + camera + "\"}}";
}

// Polls pred (a worker thread's effect) until it holds or ms pass.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 60000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Resident memory of this process in KiB (0 when unknown).
inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}


inline uint32_t Sequence(const FrameHeader& h) { return h.Word(4); }

// A stop record that notes when its callback ran (on the main thread).
struct StopScreen {
    int stops = 0;
    bool onMain = true;
    std::function<void()> then;
    std::unique_ptr<CVyrCallBackManager> record =
        std::make_unique<CVyrCallBackManager>(this, CVyrCallBackManager::StopSelector([this] {
                                                  ++stops;
                                                  onMain = onMain && kit::RunLoop::isMainThread();
                                                  if (then) then();
                                              }));
};

// A live view's play record: stream parameters and failures on SDK threads,
// pictures on the main thread (with the frame header current at that moment).
struct PlayScreen {
    struct Shown {
        VyrPicture picture;
        FrameHeader header;
    };
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<std::string> resolutions;
    std::vector<std::thread::id> codeThreads;
    std::atomic<int> codesOnMain{0};
    std::atomic<int> pictures{0};
    std::atomic<int> picturesOffMain{0};
    std::vector<Shown> shown;  // main thread only
    size_t keep = 8;
    std::function<void(const Shown&)> onPicture;

    std::unique_ptr<CVyrCallBackManager> record = std::make_unique<CVyrCallBackManager>(
        this,
        CVyrCallBackManager::ParamSelector([this](std::shared_ptr<NSImageParam> p, int code) {
            if (kit::RunLoop::isMainThread()) codesOnMain.fetch_add(1);
            std::lock_guard<std::mutex> lock(mutex);
            codes.push_back(code);
            codeThreads.push_back(std::this_thread::get_id());
            resolutions.push_back(p ? p->m_strDis : "");
        }),
        CVyrCallBackManager::PictureSelector([this](const VyrPicture& picture) {
            if (!kit::RunLoop::isMainThread()) picturesOffMain.fetch_add(1);
            Shown s{picture, SdkGetFrameInfo()};
            if (shown.size() >= keep) shown.erase(shown.begin());
            shown.push_back(s);
            pictures.fetch_add(1);
            if (onPicture) onPicture(s);
        }));

    // A play that still reports to this record (a test that failed half-way)
    // is stopped first, so no SDK thread reaches the record after it is gone.
    ~PlayScreen() {
        CVyrPlayManager* manager = CVyrPlayManager::GetInstance();
        std::shared_ptr<const PlaySession> session = manager->Session();
        if (!manager->IsPlaying() || !session || session->Callback() != record.get()) return;
        StopScreen stop;
        SdkStopPlayVideo(stop.record.get());
        kit::RunLoop::main().runUntil([&] { return stop.stops > 0; }, 60);
    }

    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
    int CountOf(int code) {
        int n = 0;
        for (int c : Codes()) n += c == code;
        return n;
    }
};

// Mean absolute difference per colour byte between a picture (in either format)
// and packed RGB rows.
inline double MeanDifference(const VyrPicture& p, const std::vector<uint8_t>& rgb) {
    if (p.IsEmpty() || rgb.size() != size_t(p.m_nWidth) * p.m_nHeight * 3) return 255;
    const bool bgrx = p.m_eFormat == VyrPictureFormat::BGRX32;
    uint64_t sum = 0;
    for (int y = 0; y < p.m_nHeight; ++y) {
        const uint8_t* want = rgb.data() + size_t(y) * p.m_nWidth * 3;
        for (int x = 0; x < p.m_nWidth; ++x, want += 3) {
            const uint8_t* px = p.Pixel(x, y);
            const int r = bgrx ? px[2] : px[0], g = px[1], b = bgrx ? px[0] : px[2];
            sum += uint64_t(std::abs(r - int(want[0])) + std::abs(g - int(want[1])) + std::abs(b - int(want[2])));
        }
    }
    return double(sum) / double(size_t(p.m_nWidth) * p.m_nHeight * 3);
}

}  // namespace videotest
