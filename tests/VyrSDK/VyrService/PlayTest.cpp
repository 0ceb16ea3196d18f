// Playing against the relay simulator through the entry points: pictures on the
// main thread with the header's size and the source's content, the key-frame
// wait, resolution changes, faults in the stream, PTZ, switching the callback,
// start-stop rounds, a start during a stop, a play without FFmpeg, the
// relay-refresh sequence at the start and after the relay closed, and exit
// during a play.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "VyrSDK/VyrService/Internal/PlaySession.h"
#include "platform/kit/ffmpeg/FfmpegLibrary.h"
#include "platform/kit/net/Reachability.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "sim/relay/RelayServer.h"
#include "tests/VyrSDK/VyrService/VideoTestSupport.h"
#include "tests/support/platform/PlatformWorld.h"

namespace {

using namespace videotest;

sim::RelayStream Stream(const std::string& id, int width = 176, int height = 144, int fps = 25, int keyInterval = 10) {
    sim::RelayStream s;
    s.cameraId = id;
    s.name = "Cam " + id;
    s.width = width;
    s.height = height;
    s.fps = fps;
    s.keyInterval = keyInterval;
    return s;
}

VyrNetTreeSXT Camera(const std::string& id, int port) {
    VyrNetTreeSXT c;
    c.m_strCameraId = id;
    c.m_strCameraName = "Cam " + id;
    c.m_strTranspondIP = "127.0.0.1";
    c.m_nTranspondPort = port;
    c.m_bExpiredFlag = true;
    c.m_nActive = 1;
    return c;
}

// The shown picture against the picture the relay encoded it from.
double Difference(const sim::RelayServer& relay, const PlayScreen::Shown& s) {
    return MeanDifference(s.picture,
                          relay.sourcePicture(Sequence(s.header), s.picture.m_nWidth, s.picture.m_nHeight));
}

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        Manager()->SetStopSettleMs(5);
    }
    // Tests stop their plays themselves, before their screen records go; this
    // only catches a test that failed half-way.
    void TearDown() override { Stop(); }
    // Stops a running play and waits for the stop callback.
    void Stop() {
        if (!Manager()->IsPlaying()) return;
        StopScreen s;
        SdkStopPlayVideo(s.record.get());
        ASSERT_TRUE(waitUntil([&] { return s.stops == 1; }));
        EXPECT_TRUE(s.onMain);
    }
    bool Start(sim::RelayServer& relay, PlayScreen& screen) {
        if (!relay.start()) return false;
        SdkStartMonitoring(Camera(relay.stream().cameraId, relay.port()), false, screen.record.get());
        return true;
    }
};

TEST_F(PlayTest, PicturesReachTheMainThreadWithTheHeadersSizeAndTheSourcesContent) {
    sim::RelayServer relay(Stream("gate"));
    PlayScreen screen;
    ASSERT_TRUE(Start(relay, screen));
    ASSERT_TRUE(waitUntil([&] { return screen.pictures >= 8; }));
    EXPECT_EQ(screen.picturesOffMain, 0);
    for (const auto& s : screen.shown) {
        SCOPED_TRACE(Sequence(s.header));
        EXPECT_EQ(s.picture.m_nWidth, s.header.Width());
        EXPECT_EQ(s.picture.m_nHeight, s.header.Height());
        EXPECT_EQ(s.picture.m_nWidth, 176);
        EXPECT_EQ(s.picture.m_nHeight, 144);
        EXPECT_GE(s.picture.m_nStride, 176 * 3);
        double own = Difference(relay, s);
        EXPECT_LT(own, 6.0);
        // The comparison tells pictures apart: another frame of the moving
        // picture differs more.
        auto other = relay.sourcePicture(Sequence(s.header) + 9, 176, 144);
        EXPECT_GT(MeanDifference(s.picture, other), own);
    }
    // The stream parameters came with code 1 on an SDK thread.
    EXPECT_GE(screen.CountOf(1), 1);
    EXPECT_EQ(screen.codesOnMain, 0);
    EXPECT_EQ(screen.resolutions[0], "176x144");
    EXPECT_EQ(Global::Instance()->GetStreamParams().m_nRate, 25);
    EXPECT_EQ(Report().fps, 25);
    // A play request went out, with the access code and the camera id.
    auto plays = relay.requests(1);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].json["params"]["pwd"], "vqj");
    EXPECT_EQ(plays[0].json["params"]["sxtId"], "gate");
    EXPECT_EQ(plays[0].json["realm"], 2);
    Stop();
    EXPECT_FALSE(Report().receiving);
    EXPECT_FALSE(Report().decoding);
    EXPECT_EQ(Report().queueLength, 0);
}

TEST_F(PlayTest, AScreenAsksForTheDisplaysFormatAndGetsThePicturesInItFromTheNextOne) {
    sim::RelayServer relay(Stream("fmt"));
    PlayScreen screen;
    screen.keep = 64;
    ASSERT_TRUE(Start(relay, screen));
    ASSERT_TRUE(waitUntil([&] { return screen.pictures >= 3; }));
    // Asked mid-play, as a screen does before it shows them, and back again.
    struct Step {
        VyrPictureFormat format;
        int bytesPerPixel;
        uint8_t fourth;  // BGRX's unused byte comes out opaque
    } steps[] = {{VyrPictureFormat::BGRX32, 4, 255}, {VyrPictureFormat::RGB24, 3, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bytesPerPixel);
        SdkSetPictureFormat(step.format);
        const int before = screen.pictures;
        // A picture under way may still come in the old format; the ones after it do not.
        ASSERT_TRUE(waitUntil([&] { return screen.pictures >= before + 4; }));
        const auto& s = screen.shown.back();
        EXPECT_EQ(s.picture.m_eFormat, step.format);
        EXPECT_EQ(s.picture.m_nWidth, 176);
        EXPECT_GE(s.picture.m_nStride, 176 * step.bytesPerPixel);
        if (step.bytesPerPixel == 4) {
            EXPECT_EQ(s.picture.Pixel(100, 70)[3], step.fourth);
        }
        // The same colours of the source, whichever the order of the bytes.
        EXPECT_LT(Difference(relay, s), 6.0);
    }
    Stop();
    SdkSetPictureFormat(VyrPictureFormat::RGB24);
}

TEST_F(PlayTest, NothingIsShownBeforeTheFirstKeyFrameWhileTheHeaderFollowsEveryFrame) {
    // Frames 1..40 are not key frames; 41 is the first IDR.
    sim::RelayServer relay(Stream("k", 176, 144, 30, 41));
    sim::RelayScript script;
    script.dropFirstKeyFrame = true;
    script.burstFrames = 60;
    script.frameLimit = 40;
    relay.setScript(script);
    PlayScreen screen;
    ASSERT_TRUE(Start(relay, screen));
    ASSERT_TRUE(waitUntil([&] { return Sequence(SdkGetFrameInfo()) == 40; }));
    FrameHeader last = SdkGetFrameInfo();
    EXPECT_FALSE(last.IsKeyFrame());
    EXPECT_EQ(last.Width(), 176);
    EXPECT_EQ(last.Height(), 144);
    EXPECT_EQ(screen.pictures, 0);
    Stop();

    script.frameLimit = -1;
    relay.setScript(script);
    PlayScreen second;
    SdkStartMonitoring(Camera("k", relay.port()), false, second.record.get());
    ASSERT_TRUE(waitUntil([&] { return second.pictures >= 2; }));
    EXPECT_EQ(Sequence(second.shown[0].header), 41u);
    EXPECT_TRUE(second.shown[0].header.IsKeyFrame());
    EXPECT_LT(Difference(relay, second.shown[0]), 6.0);
    Stop();  // before the record goes
}

TEST_F(PlayTest, ResolutionChangesMidStream) {
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"both", 320, 240}, {"height_only", 176, 96}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RelayServer relay(Stream(c.name));
        sim::RelayScript script;
        script.resizeAtFrame = 6;
        script.resizeWidth = c.width;
        script.resizeHeight = c.height;
        relay.setScript(script);
        PlayScreen screen;
        std::vector<std::pair<int, int>> sizes;
        bool sizesMatchHeaders = true;
        screen.onPicture = [&](const PlayScreen::Shown& s) {
            sizes.emplace_back(s.picture.m_nWidth, s.picture.m_nHeight);
            sizesMatchHeaders = sizesMatchHeaders && s.picture.m_nWidth == s.header.Width() &&
                                s.picture.m_nHeight == s.header.Height();
        };
        ASSERT_TRUE(Start(relay, screen));
        ASSERT_TRUE(waitUntil([&] { return sizes.size() >= 3 && sizes.back() == std::make_pair(c.width, c.height); }));
        EXPECT_TRUE(sizesMatchHeaders);
        EXPECT_EQ(sizes.front(), std::make_pair(176, 144));
        const auto& now = screen.shown.back();
        EXPECT_GE(Sequence(now.header), 6u);
        EXPECT_LT(Difference(relay, now), 6.0);
        Stop();
    }
}

TEST_F(PlayTest, StreamFaultsAreSkippedAndPicturesResume) {
    struct Case {
        const char* name;
        std::function<void(sim::RelayScript&)> fault;
    } cases[] = {
        {"garbage_between_frames", [](sim::RelayScript& s) { s.insertBefore[6] = std::string(5000, '\x01'); }},
        {"oversized_length",
         [](sim::RelayScript& s) { s.insertBefore[6] = sim::RelayWire::bogusStart(900000) + std::string(64, 'z'); }},
        {"zero_length", [](sim::RelayScript& s) { s.insertBefore[6] = sim::RelayWire::bogusStart(0); }},
        {"truncated_frame", [](sim::RelayScript& s) { s.truncateFrame = 6; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RelayServer relay(Stream(c.name, 176, 144, 30, 5));
        sim::RelayScript script;
        c.fault(script);
        relay.setScript(script);
        PlayScreen screen;
        ASSERT_TRUE(Start(relay, screen));
        // Past the fault and the next key frame the pictures are whole again.
        ASSERT_TRUE(waitUntil([&] { return !screen.shown.empty() && Sequence(screen.shown.back().header) >= 12; }));
        EXPECT_LT(Difference(relay, screen.shown.back()), 6.0);
        Stop();
    }
}

TEST_F(PlayTest, PicturesBeyondTheSizeBoundAreSkippedUntilASaneStream) {
    // The stream declares its own picture size; past the bound its frames are
    // bad frames (nothing is sized for them), and the first key frame of a
    // sane size shows again.
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"too_wide", 4112, 16}, {"too_tall", 16, 4112}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RelayServer relay(Stream(c.name, c.width, c.height, 30, 5));
        sim::RelayScript script;
        script.resizeAtFrame = 10;
        script.resizeWidth = 176;
        script.resizeHeight = 144;
        relay.setScript(script);
        PlayScreen screen;
        ASSERT_TRUE(Start(relay, screen));
        ASSERT_TRUE(waitUntil([&] { return screen.pictures >= 1; }));
        ASSERT_FALSE(screen.shown.empty());
        EXPECT_EQ(screen.shown.front().picture.m_nWidth, 176);
        EXPECT_EQ(screen.shown.front().picture.m_nHeight, 144);
        EXPECT_GE(Sequence(screen.shown.front().header), 10u);
        Stop();
    }
}

TEST_F(PlayTest, RelayThatGoesSilentIsWaitedForAndTheStopEnds) {
    // Silent, not closed: it may yet send, so the receive goes on (a closed
    // relay is refreshed, below in SignedInPlayTest).
    struct Case {
        const char* name;
        std::function<void(sim::RelayScript&)> script;
        int pictures;             // at least this many before the relay goes quiet
        std::vector<int> codes;   // what the screen hears: the stream parameters, never -2
    } cases[] = {
        {"stalls_before_the_first_frame", [](sim::RelayScript& s) { s.frameLimit = 0; }, 0, {1}},
        {"stalls_mid_stream", [](sim::RelayScript& s) { s.frameLimit = 6; }, 1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RelayServer relay(Stream(c.name, 176, 144, 25, 3));
        sim::RelayScript script;
        c.script(script);
        relay.setScript(script);
        PlayScreen screen;
        ASSERT_TRUE(Start(relay, screen));
        ASSERT_TRUE(relay.waitFor([&] { return relay.requests(1).size() == 1; }, 60000));
        ASSERT_TRUE(waitUntil([&] { return screen.pictures >= c.pictures; }));
        // Once the receive thread has met the closed or silent connection and
        // gone round its retry, whatever it would report has been reported.
        const int64_t retriesBefore = Report().retries;
        ASSERT_TRUE(waitUntil([&] { return Report().retries > retriesBefore; }));
        EXPECT_EQ(screen.Codes(), c.codes);
        EXPECT_TRUE(Report().receiving);
        EXPECT_EQ(Report().closures, 0);
        Stop();
        EXPECT_FALSE(Report().receiving);
    }
}

TEST_F(PlayTest, PtzCommandReachesTheRelayOnlyWhileReceiving) {
    SdkPtzControl(15);  // no play: nothing to send on
    sim::RelayServer relay(Stream("ptz"));
    PlayScreen screen;
    ASSERT_TRUE(Start(relay, screen));
    ASSERT_TRUE(waitUntil([&] { return screen.pictures >= 1; }));
    SdkPtzControl(15);
    ASSERT_TRUE(relay.waitFor([&] { return relay.requests(8).size() == 1; }, 60000));
    sim::RelayRequest ptz = relay.requests(8)[0];
    std::string json = "{\"id\":" + std::to_string(int32_t(Global::Instance()->RequestId())) +
                       ",\"msgType\":8,\"realm\":2,\"params\":{\"active\":15,\"speed\":3}}";
    EXPECT_EQ(ptz.bytes, sim::RelayWire::jsonFrame(json));
    EXPECT_EQ(relay.malformedFrames(), 0);
    Stop();
    SdkPtzControl(14);
    EXPECT_EQ(relay.requests(8).size(), 1u);
}

TEST_F(PlayTest, SetPlayCallbackMovesThePicturesToTheNewRecord) {
    sim::RelayServer relay(Stream("cb"));
    PlayScreen first, second, ignored;
    auto callback = [] {
        std::shared_ptr<const PlaySession> s = Manager()->Session();
        return s ? s->Callback() : nullptr;
    };
    CVyrCallBackManager* before = callback();
    SdkSetPlayCallback(second.record.get());  // no play: nothing happens
    EXPECT_EQ(callback(), before);
    first.onPicture = [&](const PlayScreen::Shown&) {
        if (first.pictures == 3) SdkSetPlayCallback(second.record.get());
    };
    ASSERT_TRUE(Start(relay, first));
    // A second start while playing is ignored.
    SdkStartMonitoring(Camera("cb", relay.port()), false, ignored.record.get());
    ASSERT_TRUE(waitUntil([&] { return second.pictures >= 3; }));
    EXPECT_EQ(first.pictures, 3);
    EXPECT_EQ(ignored.pictures, 0);
    EXPECT_EQ(relay.requests(1).size(), 1u);
    EXPECT_EQ(callback(), second.record.get());
    Stop();  // before the records go
}

TEST_F(PlayTest, StopCallbackMayStartTheNextCamera) {
    sim::RelayServer one(Stream("one"));
    sim::RelayServer two(Stream("two", 128, 96));
    ASSERT_TRUE(two.start());
    PlayScreen a, b;
    ASSERT_TRUE(Start(one, a));
    ASSERT_TRUE(waitUntil([&] { return a.pictures >= 2; }));
    std::shared_ptr<const PlaySession> first = Manager()->Session();
    StopScreen s;
    s.then = [&] { SdkStartMonitoring(Camera("two", two.port()), false, b.record.get()); };
    SdkStopPlayVideo(s.record.get());
    ASSERT_TRUE(waitUntil([&] { return b.pictures >= 2; }));
    EXPECT_EQ(s.stops, 1);
    // A play of its own (the first one's parts are stopped and empty); the
    // decoder waited for a key frame of the new stream.
    EXPECT_NE(Manager()->Session(), first);
    EXPECT_FALSE(first->GetReport().receiving);
    EXPECT_FALSE(first->GetReport().decoding);
    EXPECT_EQ(first->GetReport().queueLength, 0);
    EXPECT_TRUE(b.shown[0].header.IsKeyFrame());
    EXPECT_EQ(b.shown[0].picture.m_nWidth, 128);
    EXPECT_LT(Difference(two, b.shown[0]), 6.0);
    Stop();
}

TEST_F(PlayTest, FiftyStartsWithImmediateStopsThenAPlayStillDecodes) {
    sim::RelayServer relay(Stream("rounds"));
    ASSERT_TRUE(relay.start());
    PlayScreen screen, early;
    StopScreen stop;
    // Each stop takes its settle time, so the start tried just after it meets
    // the stop under way even when a busy machine holds this thread a while.
    Manager()->SetStopSettleMs(200);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        SdkStartMonitoring(Camera("rounds", relay.port()), false, screen.record.get());
        SdkStopPlayVideo(stop.record.get());
        // Until the stop has released the parts the manager refuses a new play.
        Manager()->StartPlay(Camera("rounds", relay.port()), false, early.record.get());
        ASSERT_TRUE(waitUntil([&] { return stop.stops == i + 1; }));
        EXPECT_FALSE(Manager()->IsPlaying());
    }
    Manager()->SetStopSettleMs(5);
    EXPECT_TRUE(stop.onMain);
    EXPECT_EQ(early.pictures, 0);
    PlayScreen after;
    SdkStartMonitoring(Camera("rounds", relay.port()), false, after.record.get());
    ASSERT_TRUE(waitUntil([&] { return after.pictures >= 3; }));
    EXPECT_LT(Difference(relay, after.shown.back()), 6.0);
    Stop();
}

// A screen may leave without waiting for its stop; the next screen's start
// then waits for that stop and plays after it. A stop or a new record before
// then applies to the waiting start.
TEST_F(PlayTest, AStartDuringAStopPlaysWhenTheStopIsDone) {
    sim::RelayServer one(Stream("s-one"));
    sim::RelayServer two(Stream("s-two", 128, 96));
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(two.start());
    enum class Then { Nothing, NewRecord, Stop };
    struct Case {
        const char* name;
        Then then;
        bool plays;  // the waiting start plays
    } cases[] = {
        {"plays_after_the_stop", Then::Nothing, true},
        {"a_new_record_takes_the_pictures", Then::NewRecord, true},
        {"a_stop_before_it_plays_ends_it", Then::Stop, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayScreen first, waiting, moved;
        SdkStartMonitoring(Camera("s-one", one.port()), false, first.record.get());
        ASSERT_TRUE(waitUntil([&] { return first.pictures >= 1; }));
        const size_t playsBefore = two.requests(1).size();
        StopScreen firstStop, secondStop;
        SdkStopPlayVideo(firstStop.record.get());
        SdkStartMonitoring(Camera("s-two", two.port()), false, waiting.record.get());
        if (c.then == Then::NewRecord) SdkSetPlayCallback(moved.record.get());
        if (c.then == Then::Stop) SdkStopPlayVideo(secondStop.record.get());
        ASSERT_TRUE(waitUntil([&] { return firstStop.stops == 1; }));
        if (c.then == Then::Stop) {
            ASSERT_TRUE(waitUntil([&] { return secondStop.stops == 1; }));
            EXPECT_TRUE(secondStop.onMain);
            // Nothing is left to start: a task posted now runs after anything the stop posted.
            bool sentinel = false;
            kit::RunLoop::main().post([&] { sentinel = true; });
            ASSERT_TRUE(waitUntil([&] { return sentinel; }));
            EXPECT_FALSE(Manager()->IsPlaying());
            EXPECT_EQ(two.requests(1).size(), playsBefore);
            continue;
        }
        PlayScreen& shown = c.then == Then::NewRecord ? moved : waiting;
        ASSERT_TRUE(waitUntil([&] { return shown.pictures >= 2; }));
        EXPECT_EQ(two.requests(1).size(), playsBefore + 1);
        EXPECT_EQ(shown.shown.back().picture.m_nWidth, 128);
        EXPECT_LT(Difference(two, shown.shown.back()), 6.0);
        if (c.then == Then::NewRecord) {
            EXPECT_EQ(waiting.pictures, 0);
        }
        Stop();  // before the records go
    }
}

// Without FFmpeg there is no decoder: the play says so at once and asks no
// relay for a stream; stopping it and every later play work as usual.
TEST_F(PlayTest, WithoutFfmpegAPlayReportsThatItCannotDecode) {
    sim::RelayServer relay(Stream("noff"));
    ASSERT_TRUE(relay.start());
    {
        kit::ffmpeg::testing::loadInstead({"libvyr-no-such-ffmpeg.so.0"});
        struct Restore {
            ~Restore() { kit::ffmpeg::testing::loadInstead({}); }
        } restore;
        ASSERT_FALSE(kit::ffmpeg::available());
        PlayScreen screen;
        SdkStartMonitoring(Camera("noff", relay.port()), false, screen.record.get());
        ASSERT_TRUE(waitUntil([&] { return screen.CountOf(kVyrPlayNoDecoder) == 1; }));
        EXPECT_EQ(screen.codesOnMain, 0);
        EXPECT_EQ(screen.Codes(), std::vector<int>{kVyrPlayNoDecoder});
        EXPECT_TRUE(Manager()->IsPlaying());
        Stop();
        EXPECT_EQ(relay.connections(), 0);
        EXPECT_EQ(screen.pictures, 0);
    }
    ASSERT_TRUE(kit::ffmpeg::available());
    PlayScreen after;
    SdkStartMonitoring(Camera("noff", relay.port()), false, after.record.get());
    ASSERT_TRUE(waitUntil([&] { return after.pictures >= 2; }));
    EXPECT_LT(Difference(relay, after.shown.back()), 6.0);
    Stop();
}

TEST_F(PlayTest, StopWithoutAPlayNeverCallsBack) {
    StopScreen s;
    SdkStopPlayVideo(s.record.get());
    // No stop is under way, so nothing can post later; a task posted now runs
    // after anything already posted.
    EXPECT_FALSE(Manager()->IsStopping());
    bool sentinel = false;
    kit::RunLoop::main().post([&] { sentinel = true; });
    ASSERT_TRUE(waitUntil([&] { return sentinel; }));
    EXPECT_EQ(s.stops, 0);
}

// Plays that need the platform: the relay refresh asks for the camera's
// current relay (message 5) on the signed-in connection.
class SignedInPlayTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        sim::SimDataSet data;
        data.users.push_back({"alice", "5EBE2294ECD0E0F08EAB7690D2A6EE69", 1001, "im_alice", "impw", {}});
        data.nodes = {{"11", "Site", 1}};
        sim::SimCamera cam;
        cam.id = "cr";
        cam.name = "Refresh";
        cam.nodeId = "11";
        data.cameras = {cam};
        ASSERT_NO_FATAL_FAILURE(sims.start(data));
        Manager()->SetHeartBeatIntervalMs(100);
        ASSERT_EQ(sims.signIn("alice"), 0);
    }
    void TearDown() override {
        PlayTest::TearDown();
        sims.stop();
    }
    void CurrentRelay(int port) {
        platform->editData([port](sim::SimDataSet& d) {
            d.cameras[0].currentRelayIp = "127.0.0.1";
            d.cameras[0].currentRelayPort = port;
        });
    }
    // Started, then refusing: a recorded relay that no longer takes connections.
    sim::RelayServer stale{Stream("cr")};
    vyrtest::PlatformWorld sims;
    std::unique_ptr<sim::PlatformServer>& platform = sims.platform;
    sim::LookupServer& lookup = sims.lookup;

};

TEST_F(SignedInPlayTest, RelayRefreshSequence) {
    ASSERT_TRUE(stale.start());
    uint16_t stalePort = stale.port();
    stale.setRefuse(true);
    platform->editData([&](sim::SimDataSet& d) { d.cameras[0].relayPort = stalePort; });
    VyrNetTreeSXT camera = Camera("cr", stalePort);

    struct Case {
        const char* name;
        bool refreshRefused;  // message 5 answers status 0
        bool freshLive;       // message 5 names a working relay
        int attempts;
        int failures;
    } cases[] = {
        {"refresh_names_the_same_dead_relay", false, false, 6, 1},
        {"refresh_names_a_live_relay", false, true, 4, 0},
        {"refresh_refused", true, false, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RelayServer fresh(Stream("cr"));
        ASSERT_TRUE(fresh.start());
        CurrentRelay(c.freshLive ? fresh.port() : stalePort);
        if (c.refreshRefused) platform->scriptMatching(5, "", sim::PlatformAction::reply({{"status", 0}}));
        size_t asked = platform->requests(5).size();
        PlayScreen screen;
        SdkStartMonitoring(camera, false, screen.record.get());
        if (c.freshLive) {
            ASSERT_TRUE(waitUntil([&] { return screen.pictures >= 2; }));
            EXPECT_LT(Difference(fresh, screen.shown.back()), 6.0);
            // The relay heart-beat goes out on the relay connection while receiving.
            EXPECT_TRUE(fresh.waitFor([&] { return !fresh.requests(0).empty(); }, 60000));
        } else {
            ASSERT_TRUE(waitUntil([&] { return screen.CountOf(-2) >= 1; }));
            // Failed, but still playing until stopped: another start is ignored.
            EXPECT_TRUE(Manager()->IsPlaying());
            SdkStartMonitoring(camera, false, screen.record.get());
        }
        Stop();
        EXPECT_EQ(Report().attempts, c.attempts);
        EXPECT_EQ(screen.CountOf(-2), c.failures);
        EXPECT_EQ(platform->requests(5).size(), asked + 1);
        // The camera record keeps the address it was given.
        EXPECT_EQ(Manager()->Session()->Camera().m_nTranspondPort, stalePort);
        platform->clearScripts();
    }
}

// The relay closes the play's connection: the receive thread does not read the
// dead socket again; the platform is asked once for the camera's relay, and the
// play goes on there or fails with one -2.
TEST_F(SignedInPlayTest, AClosedRelayIsRefreshedOncePerPlay) {
    const auto closeAfterRequest = [](sim::RelayScript& s) { s.closeAfterPlayRequest = true; };
    const auto closeMidStream = [](sim::RelayScript& s) { s.closeAfterFrames = 6; };
    const auto playOn = [](sim::RelayScript&) {};
    enum class Named { Same, Other, OtherRefusing };  // what the refresh names
    struct Case {
        const char* name;
        std::function<void(sim::RelayScript&)> first;  // the recorded relay
        Named named;
        std::function<void(sim::RelayScript&)> other;
        bool refreshRefused;  // message 5 answers status 0
        int attempts;         // play requests tried
        int closures;         // connections the relays closed
        bool playsOn;         // pictures from the other relay, no failure
    } cases[] = {
        {"closes_after_the_play_request_there_too", closeAfterRequest, Named::Same, playOn, false, 2, 2, false},
        {"closes_mid_stream_then_plays_elsewhere", closeMidStream, Named::Other, playOn, false, 2, 1, true},
        {"closes_mid_stream_and_the_refresh_is_refused", closeMidStream, Named::Other, playOn, true, 1, 1, false},
        {"closes_mid_stream_there_too", closeMidStream, Named::Other, closeMidStream, false, 2, 2, false},
        {"the_relay_named_refuses", closeMidStream, Named::OtherRefusing, playOn, false, 4, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RelayServer recorded(Stream("cr", 176, 144, 25, 3));
        sim::RelayScript script;
        c.first(script);
        recorded.setScript(script);
        ASSERT_TRUE(recorded.start());
        sim::RelayServer other(Stream("cr", 176, 144, 25, 3));
        sim::RelayScript otherScript;
        c.other(otherScript);
        other.setScript(otherScript);
        ASSERT_TRUE(other.start());
        if (c.named == Named::OtherRefusing) other.setRefuse(true);
        CurrentRelay(c.named == Named::Same ? recorded.port() : other.port());
        if (c.refreshRefused) platform->scriptMatching(5, "", sim::PlatformAction::reply({{"status", 0}}));
        const size_t asked = platform->requests(5).size();
        PlayScreen screen;
        SdkStartMonitoring(Camera("cr", recorded.port()), false, screen.record.get());
        if (c.playsOn) {
            // The recorded relay sent six frames; the later pictures are the other relay's.
            ASSERT_TRUE(waitUntil([&] { return other.sentFrames().size() >= 4 && screen.pictures >= 8; }));
            EXPECT_LT(Difference(other, screen.shown.back()), 6.0);
            EXPECT_EQ(screen.CountOf(kVyrPlayRelayFailed), 0);
        } else {
            ASSERT_TRUE(waitUntil([&] { return screen.CountOf(kVyrPlayRelayFailed) >= 1; }));
            // The receive thread has ended: it reads no dead socket once a second.
            ASSERT_TRUE(waitUntil([&] { return !Report().reading; }));
            // Failed, but still playing until stopped.
            EXPECT_TRUE(Manager()->IsPlaying());
        }
        Stop();
        EXPECT_EQ(Report().attempts, c.attempts);
        EXPECT_EQ(Report().closures, c.closures);
        EXPECT_EQ(screen.CountOf(kVyrPlayRelayFailed), c.playsOn ? 0 : 1);
        EXPECT_EQ(platform->requests(5).size(), asked + 1);
        // The camera record keeps the address it was given.
        EXPECT_EQ(Manager()->Session()->Camera().m_nTranspondPort, recorded.port());
        platform->clearScripts();
    }
}

TEST(PlayExit, ProcessExitsCleanlyDuringAPlay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(120);  // a hang fails the test instead of stalling it
            kit::RunLoop::main().bindToCurrentThread();
            // Before the first frame the header is 28 zero bytes.
            if (!(SdkGetFrameInfo() == FrameHeader{})) std::_Exit(3);
            auto* relay = new sim::RelayServer(Stream("exit"));
            if (!relay->start()) std::_Exit(4);
            PlayScreen* screen = new PlayScreen;
            SdkStartMonitoring(Camera("exit", relay->port()), false, screen->record.get());
            if (!waitUntil([&] { return screen->pictures >= 3; })) std::_Exit(2);
            // The decode thread now waits for the main thread to take a picture.
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
