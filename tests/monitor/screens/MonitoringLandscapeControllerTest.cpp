// The live view signed in to the platform simulator, playing cameras of the
// relay simulators: the delayed start, where pictures land, the data figure,
// swipes to the neighbour cameras (also after a log-in replaced the tree),
// leaving at once while the stop finishes behind, a camera that does not play,
// the bars, the quality menu and the place list, the bar buttons' panels and
// hints, and a screenshot of a decoded picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "VyrSDK/VyrService/Internal/PlatformClient.h"
#include "app/base/BaseNavigationController.h"
#include "app/base/BaseViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "platform/kit/ffmpeg/FfmpegLibrary.h"
#include "platform/kit/net/Reachability.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/storage/PhotoAlbum.h"
#include "platform/kit/text/TimeZone.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/TestDriver.h"
#include "sim/platform/LookupServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/monitor/screens/LiveViewFixture.h"

// Text layout starts fontconfig, whose own thread maps its cache while the
// main thread reads it; the checker sees that inside the libraries, not in ours.
extern "C" const char* __tsan_default_suppressions() { return "race:libfontconfig.so\n"; }

namespace {

using namespace livetest;
using kit::ControlState::Normal;

TEST(MonitoringRectTest, ThePictureIsFittedWithIntegerArithmetic) {
    struct Case {
        int w, h, H, W;
        MonitoringRect want;
    } cases[] = {
        {704, 576, 568, 320, {88, 0, 391, 320}},  {1920, 400, 568, 320, {0, 101, 568, 118}},
        {0, 576, 568, 320, {0, 0, 568, 320}},     {704, 0, 568, 320, {0, 0, 568, 320}},
        {704, 576, 480, 320, {44, 0, 391, 320}},  {1280, 720, 568, 320, {0, 0, 568, 320}},
        {1280, 720, 480, 320, {0, 25, 480, 270}}, {569, 320, 568, 320, {0, 0, 569, 320}},
        {640, 480, 568, 320, {71, 0, 426, 320}},  {1920, 1080, 568, 320, {0, 0, 568, 320}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " + std::to_string(c.H));
        EXPECT_EQ(MonitoringLandscapeController::videoRect(c.w, c.h, c.H, c.W), c.want);
    }
}


TEST_F(LiveViewTest, PlayStartsLateAndPicturesLandInTheirRectangle) {
    struct Case {
        const char* camera;
        kit::Rect rect;
    } cases[] = {{"c1", {88, 0, 391, 320}}, {"c2", {0, 101, 568, 118}}};
    constexpr uint32_t kFrames = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        sim::RelayScript script;
        script.frameLimit = int(kFrames);
        relays[c.camera]->setScript(script);
        Open(c.camera);
        // Landscape, full screen, nothing played yet.
        EXPECT_EQ(kit::Application::shared().statusBarOrientation(), kit::InterfaceOrientation::LandscapeRight);
        EXPECT_TRUE(kit::Application::shared().isStatusBarHidden());
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_NEAR(live->view()->bounds().width(), 568, 1e-6);
        EXPECT_NEAR(live->view()->bounds().height(), 320, 1e-6);
        EXPECT_EQ(live->nameButton->currentTitle(), std::string("Cam ") + c.camera);
        driver->advance(MonitoringLandscapeController::kStartDelay - kit::ViewController::kTransitionDuration - 0.01);
        EXPECT_FALSE(live->isMonitoring);
        EXPECT_EQ(Plays(c.camera), 0u);
        driver->advance(0.02);
        EXPECT_TRUE(live->isMonitoring);
        EXPECT_TRUE(live->loadingView->isAnimating());
        ASSERT_TRUE(relays[c.camera]->waitFor([&] { return Plays(c.camera) == 1; }, 60000));

        ASSERT_TRUE(waitUntil([&] { return live->monitorView->image() != nullptr; }));
        EXPECT_EQ(live->monitorView->frame(), c.rect);
        EXPECT_EQ(Shown(), std::to_string(relays[c.camera]->stream().width) + "x" +
                               std::to_string(relays[c.camera]->stream().height));
        EXPECT_FALSE(live->loadingView->isAnimating());
        // The data figure follows the header of the latest frame: once the stream
        // stalls, the figure shown is the last frame's.
        ASSERT_TRUE(relays[c.camera]->waitFor([&] { return relays[c.camera]->sentFrames().size() == kFrames; }, 60000));
        const uint32_t last = relays[c.camera]->sentFrames().back().sequence;
        ASSERT_TRUE(waitUntil([&] { return videotest::Sequence(SdkGetFrameInfo()) == last; }));
        const int figure = SdkGetFrameInfo().DataFigure();
        EXPECT_GT(figure, 0);
        EXPECT_TRUE(waitUntil([&] { return live->sizeButton->currentTitle() == std::to_string(figure) + "KB"; }));

        // Back leaves at once; the stop reports behind the screen.
        EXPECT_TRUE(driver->tap(*live->backButton));
        EXPECT_TRUE(live->leaving());
        EXPECT_FALSE(IsTop());
        ASSERT_TRUE(waitUntil([&] { return !live->isMonitoring; }));
        EXPECT_FALSE(Manager()->IsPlaying());
        EXPECT_EQ(kit::Application::shared().statusBarOrientation(), kit::InterfaceOrientation::Portrait);
        driver->advance(1);
        EXPECT_FALSE(kit::Application::shared().isStatusBarHidden());
        live.reset();
        driver->pump();
    }
}

// A camera that does not play: the relay cannot be reached (three tries, the
// platform asked for the camera's relay, three more), or it closes mid-play
// (refreshed once, and it closes again), or this machine has no FFmpeg. The
// spinner stops, no picture stands as if live, the picture says why for as
// long as it stays black, and back leaves.
TEST_F(LiveViewTest, ACameraThatDoesNotPlaySaysSoAndBackLeaves) {
    struct Case {
        const char* name;
        std::function<void(sim::RelayServer&)> relay;
        bool noFfmpeg;
        const char* hint;
        size_t refreshes;  // platform messages 5
        bool pictures;     // some were shown before
    } cases[] = {
        {"unreachable", [](sim::RelayServer& r) { r.setRefuse(true); }, false,
         MonitoringPlayController::kRelayFailedText, 1, false},
        {"closes_mid_play",
         [](sim::RelayServer& r) {
             sim::RelayScript s;
             s.closeAfterFrames = 6;
             r.setScript(s);
         },
         false, MonitoringPlayController::kRelayFailedText, 1, true},
        {"no_ffmpeg", [](sim::RelayServer&) {}, true, MonitoringPlayController::kNoVideoText, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.noFfmpeg) kit::ffmpeg::testing::loadInstead({"libvyr-no-such-ffmpeg.so.0"});
        struct Restore {
            bool on;
            ~Restore() {
                if (on) kit::ffmpeg::testing::loadInstead({});
            }
        } restore{c.noFfmpeg};
        c.relay(*relays["c3"]);
        const size_t asked = platform->requests(5).size(), plays = Plays("c3");
        bool shownBefore = false;
        Open("c3");
        driver->advance(0.5);
        ASSERT_TRUE(waitUntil([&] {
            shownBefore = shownBefore || live->monitorView->image() != nullptr;
            return PictureSays(*live, c.hint);
        }));
        EXPECT_EQ(shownBefore, c.pictures);
        EXPECT_FALSE(live->loadingView->isAnimating());
        EXPECT_EQ(live->monitorView->image(), nullptr);
        EXPECT_EQ(platform->requests(5).size(), asked + c.refreshes);
        if (c.noFfmpeg) {
            EXPECT_EQ(Plays("c3"), plays);
        }
        EXPECT_TRUE(live->isMonitoring);
        EXPECT_TRUE(IsTop());
        // No picture comes late, and the black picture keeps saying why (a hint's time
        // passed, the bars hidden and shown again); back leaves at once.
        driver->advance(UIViewControllerHUD::kHintSeconds + 1);
        EXPECT_TRUE(PictureSays(*live, c.hint));
        EXPECT_EQ(live->monitorView->image(), nullptr);
        for (bool barsShown : {false, true}) {
            ASSERT_TRUE(driver->tap(*live->monitorView));
            EXPECT_EQ(!live->topLabel->isHidden(), barsShown);
            EXPECT_TRUE(PictureSays(*live, c.hint));
        }
        EXPECT_TRUE(driver->tap(*live->backButton));
        EXPECT_FALSE(IsTop());
        ASSERT_TRUE(waitUntil([&] { return !live->isMonitoring; }));
        EXPECT_FALSE(Manager()->IsPlaying());
        live.reset();
        relays["c3"]->setRefuse(false);
        relays["c3"]->setScript({});
        driver->advance(1);
    }
}

// The failure stays on the picture until a new play starts: a swipe to a
// neighbour that plays takes it away, and a swipe back to the camera (whose
// relay now answers but sends nothing) shows the spinner, not the old failure.
TEST_F(LiveViewTest, TheFailureStaysOnThePictureUntilANewPlayStarts) {
    relays["c3"]->setRefuse(true);
    Open("c3");
    driver->advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return PictureSays(*live, MonitoringPlayController::kRelayFailedText); }));
    driver->advance(10);
    EXPECT_TRUE(PictureSays(*live, MonitoringPlayController::kRelayFailedText));

    ASSERT_TRUE(driver->swipe(*live->monitorView, kit::SwipeDirection::Right));  // c3 -> c1
    ASSERT_TRUE(waitUntil([&] { return Plays("c1") == 1; }));
    EXPECT_FALSE(PictureSays(*live, MonitoringPlayController::kRelayFailedText));
    ASSERT_TRUE(waitUntil([&] { return live->monitorView->image() && live->monitorView->image()->pixelWidth() == 704; }));
    EXPECT_FALSE(PictureSays(*live, MonitoringPlayController::kRelayFailedText));

    sim::RelayScript stall;
    stall.frameLimit = 0;
    relays["c3"]->setScript(stall);
    relays["c3"]->setRefuse(false);
    ASSERT_TRUE(driver->swipe(*live->monitorView, kit::SwipeDirection::Left));  // back to c3
    ASSERT_TRUE(waitUntil([&] { return Plays("c3") == 1; }));
    EXPECT_EQ(live->camera()->m_strCameraId, "c3");
    EXPECT_TRUE(live->loadingView->isAnimating());
    EXPECT_FALSE(PictureSays(*live, MonitoringPlayController::kRelayFailedText));
    EXPECT_TRUE(driver->tap(*live->backButton));
    EXPECT_FALSE(IsTop());
}

// Back while the play thread still waits (here for the platform's answer about
// the camera's relay): the screen goes at once and the stop finishes behind
// it; a camera opened meanwhile plays once that stop is done.
TEST_F(LiveViewTest, BackLeavesAtOnceWhileThePlayIsStillTrying) {
    relays["c3"]->setRefuse(true);
    // The platform reads the request and does not answer: each of the
    // exchange's two attempts waits out its time-out.
    for (int i = 0; i < 2; ++i) platform->script(5, sim::PlatformAction::of(sim::PlatformAction::Kind::NoReply));
    Open("c3");
    driver->advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return platform->requests(5).size() == 1; }));
    EXPECT_TRUE(live->loadingView->isAnimating());
    EXPECT_TRUE(driver->tap(*live->backButton));
    EXPECT_FALSE(IsTop());
    // The stop has not reported yet: it waits for the play thread.
    EXPECT_TRUE(live->isMonitoring);
    EXPECT_TRUE(Manager()->IsStopping());
    driver->advance(kit::ViewController::kTransitionDuration);
    auto first = live;

    Open("c1");
    ASSERT_TRUE(Playing());
    EXPECT_EQ(Plays("c1"), 1u);
    // The first screen's stop reported before the second play began; that
    // play took no -2 of the first.
    EXPECT_FALSE(PictureSays(*live, MonitoringPlayController::kRelayFailedText));
    EXPECT_FALSE(first->isMonitoring);
}

TEST_F(LiveViewTest, BackBeforeTheStartDoesNothingAndNoCameraMeansNoPlay) {
    Open("c3");
    EXPECT_TRUE(driver->tap(*live->backButton));
    EXPECT_TRUE(IsTop());
    EXPECT_FALSE(live->leaving());
    ASSERT_TRUE(Playing());
    EXPECT_EQ(Plays("c3"), 1u);
    live->goBack();
    ASSERT_TRUE(waitUntil([&] { return !IsTop(); }));
    live.reset();

    // A screen opened for no camera (or a node that is not a camera) starts
    // nothing, and back takes it away.
    for (bool group : {false, true}) {
        SCOPED_TRACE(group);
        live = std::make_shared<MonitoringLandscapeController>();
        live->setDeviceNode(group ? Find("c1")->m_pParent : nullptr);
        ASSERT_TRUE(nav->pushViewController(live, true));
        driver->advance(2);
        EXPECT_FALSE(live->isMonitoring);
        EXPECT_FALSE(Manager()->IsPlaying());
        EXPECT_TRUE(driver->tap(*live->backButton));
        driver->advance(1);
        EXPECT_FALSE(IsTop());
        live.reset();
    }
}

// The neighbour's picture is fitted to its own size (c2 is much wider than
// c1 and c3) and the name button names the camera being played.
TEST_F(LiveViewTest, ASwipePlaysTheNeighbourCameraFittedAndNamed) {
    struct Case {
        unsigned direction;
        const char* from;
        const char* to;
        kit::Rect rect;
    } cases[] = {
        {kit::SwipeDirection::Right, "c1", "c2", {0, 101, 568, 118}},
        {kit::SwipeDirection::Left, "c2", "c1", {88, 0, 391, 320}},
        {kit::SwipeDirection::Left, "c1", "c3", {88, 0, 391, 320}},  // wraps round
        {kit::SwipeDirection::Right, "c3", "c1", {88, 0, 391, 320}},
        {kit::SwipeDirection::Left, "c1", "c3", {88, 0, 391, 320}},
    };
    Open("c1");
    ASSERT_TRUE(Playing());
    EXPECT_EQ(live->monitorView->frame(), kit::Rect(88, 0, 391, 320));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "->" + c.to);
        ASSERT_EQ(live->camera()->m_strCameraId, c.from);
        const size_t before = Plays(c.to);
        EXPECT_TRUE(driver->swipe(*live->monitorView, c.direction));
        EXPECT_EQ(live->camera()->m_strCameraId, c.to);
        ASSERT_TRUE(waitUntil([&] { return Plays(c.to) == before + 1; }));
        ASSERT_TRUE(waitUntil([&] { return Shown() == std::to_string(relays[c.to]->stream().width) + "x" +
                                                    std::to_string(relays[c.to]->stream().height); }));
        EXPECT_EQ(live->monitorView->frame(), c.rect);
        EXPECT_EQ(live->nameButton->currentTitle(), std::string("Cam ") + c.to);
        EXPECT_TRUE(IsTop());
    }
    // The place list lists the places of the camera swiped to.
    EXPECT_TRUE(driver->tap(*live->nameButton));
    EXPECT_TRUE(driver->findByText("Cam c3[0]"));
    EXPECT_FALSE(driver->findByText("Cam c1[0]"));
}

TEST_F(LiveViewTest, SwipesThatHaveNoCameraToGoToDoNothing) {
    Open("c9");  // alone in its node
    ASSERT_TRUE(Playing());
    for (unsigned d : {kit::SwipeDirection::Right, kit::SwipeDirection::Left}) {
        EXPECT_TRUE(driver->swipe(*live->monitorView, d));
        EXPECT_EQ(live->camera()->m_strCameraId, "c9");
        EXPECT_TRUE(live->isMonitoring);
    }
    driver->advance(1);
    EXPECT_EQ(Plays("c9"), 1u);
}

TEST_F(LiveViewTest, BackDuringASwipesStopLeavesAndASwipeAfterBackIsIgnored) {
    struct Case {
        const char* name;
        bool swipeFirst;
    } cases[] = {{"back_after_swipe", true}, {"swipe_after_back", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open("c1");
        ASSERT_TRUE(Playing());
        if (c.swipeFirst) {
            live->playNext();
            live->goBack();
        } else {
            live->goBack();
            live->playNext();
        }
        EXPECT_TRUE(live->leaving());
        ASSERT_TRUE(waitUntil([&] { return !IsTop(); }));
        driver->advance(2);
        EXPECT_FALSE(Manager()->IsPlaying());
        EXPECT_EQ(Plays("c2"), 0u);
        live.reset();
        driver->pump();
    }
}

TEST_F(LiveViewTest, AfterALogInSwipesFindTheCameraByIdInTheNewTree) {
    Open("c1");
    ASSERT_TRUE(Playing());
    // A log-in frees the tree the screen was opened from and builds a new one;
    // the play goes on.
    ASSERT_EQ(Login(), 0);
    ASSERT_NE(live->deviceNode(), nullptr);
    EXPECT_EQ(live->deviceNode(), Find("c1"));
    EXPECT_TRUE(driver->swipe(*live->monitorView, kit::SwipeDirection::Right));
    ASSERT_TRUE(waitUntil([&] { return Plays("c2") == 1 && Shown() == "1920x400"; }));

    // The camera left the account: the next tree does not have it, a swipe does nothing.
    platform->editData([](sim::SimDataSet& d) {
        std::erase_if(d.cameras, [](const sim::SimCamera& c) { return c.id == "c2"; });
    });
    ASSERT_EQ(Login(), 0);
    EXPECT_EQ(live->deviceNode(), nullptr);
    for (unsigned d : {kit::SwipeDirection::Right, kit::SwipeDirection::Left})
        EXPECT_TRUE(driver->swipe(*live->monitorView, d));
    EXPECT_EQ(live->camera()->m_strCameraId, "c2");
    EXPECT_TRUE(live->isMonitoring);
    EXPECT_FALSE(live->leaving());
    driver->advance(1);
    EXPECT_EQ(Plays("c1"), 1u);
    EXPECT_EQ(Plays("c3"), 0u);
}

TEST_F(LiveViewTest, ReappearingDuringAPlayTakesThePicturesBack) {
    Open("c3");
    ASSERT_TRUE(Playing());
    auto over = std::make_shared<BaseViewController>();
    ASSERT_TRUE(nav->pushViewController(over, false));
    driver->pump();
    ASSERT_TRUE(nav->popViewController(false));
    EXPECT_TRUE(live->isMonitoring);
    EXPECT_EQ(live->monitorView->image(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return live->monitorView->image() != nullptr; }));
    driver->advance(2);
    EXPECT_EQ(Plays("c3"), 1u);  // the same play, not a second one
}

TEST_F(LiveViewTest, TapsToggleTheBarsExceptInsideThem) {
    Open("c3");
    std::vector<kit::View*> top = {live->topLabel.get(), live->backButton.get(), live->topTitleLabel.get()};
    std::vector<kit::View*> bottom = {live->bottomLabel.get(), live->screenButton.get(), live->recordButton.get(),
                                      live->voiceButton.get(), live->intercomButton.get(), live->aegistButton.get()};
    auto shown = [](const std::vector<kit::View*>& views) {
        int n = 0;
        for (auto* v : views) n += !v->isHidden();
        return n;
    };
    // Appearing showed the top bar; the bottom bar was up already.
    EXPECT_EQ(shown(top), 3);
    EXPECT_EQ(shown(bottom), 6);
    // Inside the bars: nothing changes.
    for (auto* bar : {live->topLabel.get(), live->bottomLabel.get()}) {
        driver->tapAt(bar->convertPoint({5, 5}, nullptr));
        EXPECT_EQ(shown(top), 3);
    }
    // Elsewhere: all of them go, and the next tap brings back each one that went, so the
    // command buttons stay within reach; the quality menu, closed before, stays closed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        driver->tapAt(live->topView->convertPoint({200, 160}, nullptr));
        EXPECT_EQ(shown(top), 0);
        EXPECT_EQ(shown(bottom), 0);
        driver->tapAt(live->topView->convertPoint({200, 160}, nullptr));
        EXPECT_EQ(shown(top), 3);
        EXPECT_EQ(shown(bottom), 6);
        driver->advance(1);
        EXPECT_TRUE(live->downMenuButton->isHidden());
    }
    // A bar button brought back answers its tap.
    EXPECT_TRUE(driver->tap(*live->voiceButton));
    EXPECT_TRUE(live->voiceButton->isSelected());
}

TEST_F(LiveViewTest, QualityMenuAndPlaceListChangeOnlyWhatTheyShow) {
    Open("c3");
    ASSERT_TRUE(Playing());
    ASSERT_TRUE(live->downMenuButton && live->HDButton && live->SDButton);
    EXPECT_EQ(live->downMenuButton->frame(), kit::Rect(470, 270, 45, 26));
    EXPECT_EQ(live->homeLabel->text(), "高清");
    EXPECT_TRUE(live->HDButton->isSelected());
    struct Step {
        std::shared_ptr<kit::Button> MonitoringLandscapeController::*button;
        const char* face;
        bool hd;
    } steps[] = {{&MonitoringLandscapeController::SDButton, "标清", false},
                 {&MonitoringLandscapeController::HDButton, "高清", true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.face);
        ((*live).*s.button)->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        EXPECT_EQ(live->homeLabel->text(), s.face);
        EXPECT_EQ(live->HDButton->isSelected(), s.hd);
        EXPECT_EQ(live->SDButton->isSelected(), !s.hd);
    }

    ASSERT_EQ(live->datasArray.size(), 6u);
    EXPECT_EQ(live->datasArray[5], "Cam c3[5]");
    EXPECT_EQ(live->mtableview->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(driver->tap(*live->nameButton));
    EXPECT_TRUE(live->nameButton->isSelected());
    EXPECT_EQ(live->nameButton->currentImage()->name(), "ico_arrow_up");
    EXPECT_EQ(live->mtableview->numberOfRowsInSection(0), 3);
    auto choice = driver->findByText("Cam c3[3]");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->tag(), 3);
    EXPECT_TRUE(driver->tap(*choice));
    EXPECT_EQ(live->nameButton->currentTitle(), "Cam c3[3]");
    EXPECT_FALSE(live->nameButton->isSelected());
    EXPECT_EQ(live->nameButton->currentImage()->name(), "ico_arrow_down");
    EXPECT_EQ(live->mtableview->numberOfRowsInSection(0), 0);
    // Neither the menu nor the list touched the play.
    driver->advance(1);
    EXPECT_EQ(Plays("c3"), 1u);
    EXPECT_EQ(live->camera()->m_strCameraId, "c3");
}

// Guard, recording and talk-back have no request on the platform: they say so and keep
// their state (no panel, no counting, no microphone); the sound button toggles; the
// PTZ button opens its panel.
TEST_F(LiveViewTest, BarButtonsShowHintsAndThePtzButtonItsPanel) {
    Open("c3");
    ASSERT_TRUE(Playing());
    struct Hint {
        const char* name;
        std::function<kit::Button&(MonitoringLandscapeController&)> button;
        const char* first;
        const char* second;
        bool toggles;
    } hints[] = {
        {"guard", [](auto& s) -> kit::Button& { return *s.aegistButton; }, "暂不支持布防", "暂不支持布防", false},
        {"sound", [](auto& s) -> kit::Button& { return *s.voiceButton; }, "声音关闭", "声音打开", true},
        {"recording", [](auto& s) -> kit::Button& { return *s.recordButton; }, "暂不支持录制", "暂不支持录制", false},
        {"talk_back", [](auto& s) -> kit::Button& { return *s.intercomButton; }, "暂不支持对讲", "暂不支持对讲",
         false},
    };
    for (const auto& h : hints) {
        SCOPED_TRACE(h.name);
        for (const char* text : {h.first, h.second}) {
            auto& button = h.button(*live);
            const bool before = button.isSelected();
            EXPECT_TRUE(driver->tap(button));
            // What is not available does not claim a state it has not.
            EXPECT_EQ(button.isSelected(), h.toggles ? !before : before);
            EXPECT_FALSE(button.isFirstResponder());
            EXPECT_FALSE(window->isKeyboardVisible());
            auto overlays = driver->overlays();
            ASSERT_FALSE(overlays.empty());
            EXPECT_EQ(overlays.back()->labelText(), text);
            // The screen's hint offset is meant for the portrait height; in the landscape
            // frame the hint still shows whole.
            const kit::Rect box = overlays.back()->boxFrame();
            const kit::Rect frame = overlays.back()->bounds();
            EXPECT_GE(box.minY(), frame.minY());
            EXPECT_LE(box.maxY(), frame.maxY());
            driver->advance(3);
        }
    }
    // Held down as a recording or a talk would be: nothing counts and nothing opens.
    for (auto* button : {live->recordButton.get(), live->intercomButton.get()}) {
        auto touch = Press(*button);
        driver->advance(5);
        EXPECT_FALSE(button->isFirstResponder());
        EXPECT_FALSE(window->isKeyboardVisible());
        Release(touch);
        driver->advance(3);
    }
    EXPECT_FALSE(std::filesystem::exists(MonitorButton::talkFilePath()));

    auto& ptz = *live->ptzButton;
    EXPECT_TRUE(driver->tap(ptz));
    EXPECT_TRUE(ptz.isFirstResponder());
    ASSERT_TRUE(ptz.bgView);
    EXPECT_EQ(window->currentInputView(), ptz.bgView);
    EXPECT_TRUE(ptz.angleView);
    // A tap outside closes it: near the landscape screen's top edge, which the turned
    // window has on its right (the panel lies along the landscape bottom, the window's left).
    window->touchUp(window->touchDown({300, 100}));
    EXPECT_FALSE(ptz.isFirstResponder());
    EXPECT_FALSE(window->isKeyboardVisible());
    // The PTZ pad of the live view reaches the camera's relay.
    EXPECT_TRUE(driver->tap(*live->ptzButton));
    auto key = live->ptzButton->angleView->viewWithTag(4);
    Release(Press(*key));
    ASSERT_TRUE(relays["c3"]->waitFor([&] { return relays["c3"]->requests(8).size() == 2; }, 60000));
    EXPECT_EQ(PtzCodes(*relays["c3"]), (std::vector<int>{4, 15}));
    live->ptzButton->hideSelf();
}

TEST_F(LiveViewTest, ThePtzPanelAndHintsTakeTheLandscapeFrame) {
    Open("c3");
    ASSERT_TRUE(Playing());
    ASSERT_EQ(kit::Application::shared().statusBarOrientation(), kit::InterfaceOrientation::LandscapeRight);
    EXPECT_TRUE(driver->tap(*live->ptzButton));
    auto panel = window->currentInputView();
    ASSERT_TRUE(panel);
    window->layoutIfNeeded();
    // Laid out across the landscape frame, along its bottom edge...
    const double h = panel->bounds().height();
    EXPECT_EQ(panel->bounds().width(), 568);
    EXPECT_EQ(window->orientedBounds(), kit::Rect(0, 0, 568, 320));
    // ...which the turned screen shows along the window's left side.
    const kit::Rect shown = window->keyboardFrame();
    EXPECT_NEAR(shown.minX(), 0, 0.01);
    EXPECT_NEAR(shown.width(), h, 0.01);
    EXPECT_NEAR(shown.height(), 568, 0.01);
    // Its keys turn with it: the up key is wider than tall on the screen it is meant for.
    auto key = live->ptzButton->angleView->viewWithTag(4);
    ASSERT_TRUE(key);
    const kit::Rect keyOnWindow = key->convertRect(key->bounds(), nullptr);
    EXPECT_NEAR(keyOnWindow.width(), key->bounds().height(), 0.01);
    EXPECT_NEAR(keyOnWindow.height(), key->bounds().width(), 0.01);
    const char* dir = std::getenv("VYR_SCREENSHOT_DIR");
    EXPECT_TRUE(kit::Renderer::renderAsShown(*window, 2)->writePNG(std::string(dir ? dir : ".") + "/live-ptz.png"));
    live->ptzButton->hideSelf();

    // A hint of the screen is centred in the landscape frame too.
    auto hint = kit::ProgressOverlay::showHint(nullptr, "已经是最后一个摄像头了", 2);
    ASSERT_TRUE(hint);
    window->layoutIfNeeded();
    EXPECT_EQ(hint->bounds().size, (kit::Size{568, 320}));
    EXPECT_NEAR(hint->boxFrame().midX(), 284, 1);
    EXPECT_TRUE(kit::Renderer::renderAsShown(*window, 2)->writePNG(std::string(dir ? dir : ".") + "/live-hint.png"));
}

TEST_F(LiveViewTest, AScreenDroppedDuringAPlayStopsItSafely) {
    Open("c3");
    ASSERT_TRUE(Playing());
    // The whole stack goes (as at a log-out) while the camera plays.
    nav->popToRootViewController(false);
    window->setRootViewController(nullptr);
    nav.reset();
    std::weak_ptr<MonitoringLandscapeController> gone = live;
    live.reset();
    ASSERT_TRUE(waitUntil([&] { return gone.expired(); }));
    // The stop reports to records the SDK kept for it (PlayRecordsTest checks that it lets them go).
    ASSERT_TRUE(waitUntil([&] { return !Manager()->IsPlaying() && !Manager()->IsStopping(); }));
    driver->advance(1);
    nav = std::make_shared<BaseNavigationController>(std::make_shared<BaseViewController>());
    window->setRootViewController(nav);
    driver->pump();
    // The next screen plays as usual.
    Open("c1");
    ASSERT_TRUE(Playing());
}

// The last hint shown, or nothing.
std::string LastHintOf(kit::TestDriver& driver) {
    auto overlays = driver.overlays();
    return overlays.empty() ? "" : overlays.back()->labelText();
}

// The names in a folder, hidden ones included; none when it is missing.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

TEST(SnapshotNameTest, TheCameraAndTheTimeMadeSafeForAFileName) {
    kit::TimeZone::setDefault("UTC");
    const kit::Date time{1797220043};  // 2026-12-14 03:47:23 UTC
    struct Case {
        std::string camera;
        std::string want;
    } cases[] = {
        {"Lobby", "Lobby 2026-12-14 03.47.23"},
        {"正门", "正门 2026-12-14 03.47.23"},
        {"a/b\\c", "a_b_c 2026-12-14 03.47.23"},
        {"../up", "_._up 2026-12-14 03.47.23"},
        {"tab\there", "tab_here 2026-12-14 03.47.23"},
        {"", "camera 2026-12-14 03.47.23"},
        // Cut to 120 bytes at a character's start: 40 three-byte characters, not 40 and a third.
        {Repeat("门", 41), Repeat("门", 40) + " 2026-12-14 03.47.23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        EXPECT_EQ(MonitoringPlayController::snapshotName(c.camera, time), c.want);
    }
    kit::TimeZone::setDefault("");
}

TEST_F(LiveViewTest, TheSnapshotSavesTheShownPictureAndSaysSoOnceItIsWritten) {
    kit::TimeZone::setDefault("UTC");
    kit::Date::setNowProvider([] { return kit::Date{1797220043}; });
    const std::filesystem::path album = home_ / "Pictures";
    Open("c1");
    // Nothing on screen yet: nothing to save, and it says so.
    EXPECT_TRUE(driver->tap(*live->screenButton));
    EXPECT_EQ(LastHintOf(*driver), MonitoringPlayController::kNothingToSnap);
    EXPECT_TRUE(NamesIn(album).empty());
    driver->advance(3);

    ASSERT_TRUE(Playing());
    // Three taps within one second: three files, none replacing another.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(driver->tap(*live->screenButton));
        ASSERT_TRUE(waitUntil([&] { return LastHintOf(*driver) == MonitoringPlayController::kSnapshotSaved; }));
        driver->advance(3);
    }
    const std::vector<std::string> want = {"Cam c1 2026-12-14 03.47.23 (2).png", "Cam c1 2026-12-14 03.47.23 (3).png",
                                           "Cam c1 2026-12-14 03.47.23.png"};
    EXPECT_EQ(NamesIn(album), want);
    // The picture as the stream delivered it, not as the screen scaled it.
    auto saved = kit::Image::fromFile((album / want.back()).string());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixelWidth(), 704);
    EXPECT_EQ(saved->pixelHeight(), 576);
    kit::Rgba8 middle = saved->pixel(352, 288);
    EXPECT_GT(int(middle.r) + int(middle.g) + int(middle.b), 60);

    // A folder that cannot be made (a file stands in its way): it says so, and nothing is left.
    const std::filesystem::path blocked = home_ / "blocked";
    { std::ofstream(blocked) << "a file"; }
    kit::PhotoAlbum::setFolder((blocked / "Pictures").string());
    EXPECT_TRUE(driver->tap(*live->screenButton));
    ASSERT_TRUE(waitUntil([&] { return LastHintOf(*driver) == MonitoringPlayController::kSnapshotFailed; }));
    EXPECT_EQ(NamesIn(album).size(), 3u);
    kit::PhotoAlbum::setFolder("");
    kit::Date::setNowProvider(nullptr);
    kit::TimeZone::setDefault("");
}

TEST_F(LiveViewTest, ScreenshotShowsTheDecodedPicture) {
    Open("c1");
    ASSERT_TRUE(Playing());
    ASSERT_TRUE(waitUntil([&] { return Manager()->IsPlaying() && live->monitorView->image(); }));
    // As the phone shows it: the screen turned by a quarter.
    auto phone = driver->screenshot(1);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->pixelWidth(), 320);
    EXPECT_EQ(phone->pixelHeight(), 568);
    // The live view itself, landscape, as a person holding the phone sees it.
    auto shot = kit::Renderer::render(*live->view(), 2);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 1136);
    EXPECT_EQ(shot->pixelHeight(), 640);
    // The decoded picture fills (88, 0, 391, 320): coloured pixels across its middle,
    // none left or right of it.
    auto coloured = [&](const kit::Image& img, int x, int y) {
        kit::Rgba8 p = img.pixel(x, y);
        return std::abs(int(p.r) - int(p.g)) > 30 || std::abs(int(p.g) - int(p.b)) > 30;
    };
    int inside = 0, outside = 0;
    for (int x = 0; x < 1136; x += 8) {
        const bool in = x >= 2 * 88 && x < 2 * (88 + 391);
        (in ? inside : outside) += coloured(*shot, x, 200);
    }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
    // The phone's picture holds the same colours, turned.
    EXPECT_TRUE(coloured(*phone, 320 - 100, 88 + 100));
    const char* dir = std::getenv("VYR_SCREENSHOT_DIR");
    EXPECT_TRUE(shot->writePNG(std::string(dir ? dir : ".") + "/live-view.png"));
}

}  // namespace
