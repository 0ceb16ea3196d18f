// Shared callback records of a play: the SDK keeps them alive while it may
// still report to them, so a screen can drop its records (and itself) in the
// middle of a play, and lets them go once the stop that ends their play has
// reported.
#include <gtest/gtest.h>

#include "sim/relay/RelayServer.h"
#include "tests/VyrSDK/VyrService/VideoTestSupport.h"

namespace {

using namespace videotest;
using Record = std::shared_ptr<CVyrCallBackManager>;

VyrNetTreeSXT Camera(const sim::RelayServer& relay) {
    VyrNetTreeSXT c;
    c.m_strCameraId = relay.stream().cameraId;
    c.m_strTranspondIP = "127.0.0.1";
    c.m_nTranspondPort = relay.port();
    return c;
}

// What a live view is to its records: they reach it weakly.
struct Screen {
    int pictures = 0;
};

Record PlayRecord(const std::shared_ptr<Screen>& screen) {
    std::weak_ptr<Screen> weak = screen;
    return std::make_shared<CVyrCallBackManager>(
        screen.get(), CVyrCallBackManager::ParamSelector([](std::shared_ptr<NSImageParam>, int) {}),
        CVyrCallBackManager::PictureSelector([weak](const VyrPicture&) {
            if (auto s = weak.lock()) ++s->pictures;
        }));
}

// A stop record that counts its reports in `stops` and then runs `then`.
Record StopRecord(const std::shared_ptr<int>& stops, std::function<void()> then = {}) {
    return std::make_shared<CVyrCallBackManager>(nullptr, CVyrCallBackManager::StopSelector([stops, then] {
                                                     ++*stops;
                                                     if (then) then();
                                                 }));
}

bool AllGone(const std::vector<std::weak_ptr<CVyrCallBackManager>>& records) {
    for (const auto& r : records)
        if (!r.expired()) return false;
    return true;
}

class PlayRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        Manager()->SetStopSettleMs(5);
        sim::RelayStream s;
        s.cameraId = "records";
        s.width = 176;
        s.height = 144;
        s.fps = 25;
        s.keyInterval = 5;
        relay = std::make_unique<sim::RelayServer>(s);
        ASSERT_TRUE(relay->start());
    }
    void TearDown() override {
        if (!Manager()->IsPlaying()) return;
        StopScreen s;
        SdkStopPlayVideo(s.record.get());
        waitUntil([&] { return s.stops == 1; }, 60);
    }
    std::unique_ptr<sim::RelayServer> relay;
};

TEST_F(PlayRecordsTest, RecordsOfAPlayLiveUntilItsStopHasReported) {
    struct Case {
        const char* name;
        bool switchRecord;  // a second play record through SdkSetPlayCallback
        bool sharedStop;    // else the caller's own stop record, by plain pointer
    };
    for (const Case c : {Case{"one record, shared stop", false, true},
                         Case{"switched record, shared stop", true, true},
                         Case{"one record, caller's stop", false, false}}) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<Screen>();
        std::vector<std::weak_ptr<CVyrCallBackManager>> watched;
        {
            Record play = PlayRecord(screen);
            watched.push_back(play);
            SdkStartMonitoring(Camera(*relay), false, play);
            ASSERT_TRUE(waitUntil([&] { return screen->pictures >= 3; }));
            if (c.switchRecord) {
                Record second = PlayRecord(screen);
                watched.push_back(second);
                SdkSetPlayCallback(second);
                const int before = screen->pictures;
                ASSERT_TRUE(waitUntil([&] { return screen->pictures >= before + 3; }));
            }
        }
        // The screen and its records went; pictures still come and find no screen.
        screen.reset();
        EXPECT_FALSE(AllGone(watched));
        auto stops = std::make_shared<int>(0);
        StopScreen own;
        if (c.sharedStop) {
            Record stop = StopRecord(stops);
            watched.push_back(stop);
            SdkStopPlayVideo(stop);
        } else {
            SdkStopPlayVideo(own.record.get());
        }
        ASSERT_TRUE(waitUntil([&] { return *stops + own.stops == 1; }));
        EXPECT_TRUE(waitUntil([&] { return AllGone(watched); }));
        EXPECT_FALSE(Manager()->IsPlaying());
    }
}

TEST_F(PlayRecordsTest, TheNextPlayStartedByAStopReportKeepsItsOwnRecords) {
    auto screen = std::make_shared<Screen>();
    auto next = std::make_shared<Screen>();
    std::weak_ptr<CVyrCallBackManager> first, second;
    auto stops = std::make_shared<int>(0);
    {
        Record play = PlayRecord(screen);
        first = play;
        SdkStartMonitoring(Camera(*relay), false, play);
        ASSERT_TRUE(waitUntil([&] { return screen->pictures >= 2; }));
        Record stop = StopRecord(stops, [&] {
            Record following = PlayRecord(next);
            second = following;
            SdkStartMonitoring(Camera(*relay), false, following);
        });
        SdkStopPlayVideo(stop);
    }
    ASSERT_TRUE(waitUntil([&] { return *stops == 1; }));
    EXPECT_TRUE(waitUntil([&] { return first.expired(); }));
    // The second play runs on its record, which only the SDK holds.
    ASSERT_TRUE(waitUntil([&] { return next->pictures >= 3; }));
    EXPECT_FALSE(second.expired());
    SdkStopPlayVideo(StopRecord(stops));
    ASSERT_TRUE(waitUntil([&] { return *stops == 2; }));
    EXPECT_TRUE(waitUntil([&] { return second.expired(); }));
}

TEST_F(PlayRecordsTest, RecordsNoPlayCanReachAreNotKept) {
    // Nothing plays: a switched record and a stop record are never reported to.
    struct Case {
        const char* name;
        std::function<void(Record)> hand;
    };
    const Case cases[] = {
        {"play record without a play", [](Record r) { SdkSetPlayCallback(std::move(r)); }},
        {"stop without a play", [](Record r) { SdkStopPlayVideo(std::move(r)); }},
    };
    ASSERT_FALSE(Manager()->IsPlaying());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stops = std::make_shared<int>(0);
        Record record = StopRecord(stops);
        std::weak_ptr<CVyrCallBackManager> watch = record;
        c.hand(std::move(record));
        EXPECT_TRUE(watch.expired());
        EXPECT_EQ(*stops, 0);
    }
}

}  // namespace
