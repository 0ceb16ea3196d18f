// The command panel: which panel each title opens, the PTZ codes that reach
// the relay simulator while a camera plays (and the stop code however a press
// ends or the panel closes), the page switching, the recording clock on the
// virtual clock, the talk-back recording through the recorder, and the
// dismiss layer.
#include <gtest/gtest.h>

#include <filesystem>

#include "monitor/screens/MonitorButton.h"
#include "monitor/screens/VoiceRecorderHud.h"
#include "tests/monitor/screens/LiveViewFixture.h"

namespace {

using namespace livetest;
using kit::ControlState::Normal;

// Opens command panels by tapping a button that becomes first responder, then checks what the
// panel shows, sends or records. Open puts the button on the window, and hideSelf, resigning or a
// tap outside takes the panel down again; most loops also remove the button so that the next case
// starts clean. PtzTest adds a running play, since the codes leave through the SDK's connection
// and are read back from the relay in the order they came. Clocks and recordings run on virtual
// time, so a held press of 150 seconds costs no real wait.
class MonitorButtonTest : public LiveFixture {
protected:
    // Reports a failed opening with EXPECT, since ASSERT cannot be used in a function that returns
    // a value. The caller still gets the button and the test goes on.
    std::shared_ptr<MonitorButton> Open(const std::string& title) {
        auto button = std::make_shared<MonitorButton>(kit::Rect(10, 100, 60, 30));
        button->setTitle(title, Normal);
        window->addSubview(button);
        // As the live screen wires it: a tap opens its panel.
        button->addTarget([](kit::Control& sender) { sender.becomeFirstResponder(); }, kit::ControlEvent::TouchUpInside);
        EXPECT_TRUE(driver->tap(*button));
        EXPECT_TRUE(button->isFirstResponder());
        return button;
    }
    // Each comparison adds 0 or 1, so the result counts the layers and would also show two of them
    // stacked by a repeated opening.
    size_t DismissLayers() const {
        size_t n = 0;
        for (const auto& v : window->subviews()) n += v->tag() == MonitorButton::kDismissTag;
        return n;
    }
    // Touches the middle of one of five equal segments. For page 1 on a control of width w that is
    // 1.5 * w / 5 = 0.3 * w, converted to window coordinates because touches are given to the
    // window.
    void ChoosePage(MonitorButton& b, int page) {
        auto& seg = *b.segment;
        const kit::Point p = seg.convertPoint({(page + 0.5) * seg.bounds().width() / 5, seg.bounds().height() / 2}, nullptr);
        window->touchUp(window->touchDown(p));
        ASSERT_EQ(seg.selectedSegmentIndex(), page);
    }
};

// A running play, so that PTZ codes have a relay connection to go out on.
class PtzTest : public MonitorButtonTest {
protected:
    void SetUp() override {
        MonitorButtonTest::SetUp();
        ASSERT_TRUE(relay.start());
        VyrNetTreeSXT camera;
        camera.m_strCameraId = "ptz";
        camera.m_strTranspondIP = "127.0.0.1";
        camera.m_nTranspondPort = relay.port();
        camera.m_nActive = 1;
        camera.m_bExpiredFlag = true;
        SdkStartMonitoring(camera, false, screen.record.get());
        // The first picture proves that the play is up. A code sent before that might find no
        // connection to go out on.
        ASSERT_TRUE(waitUntil([&] { return screen.pictures >= 1; }));
    }
    void TearDown() override {
        // Ends the play while the relay and the screen's record still exist. The base teardown
        // asks again and returns at once when nothing is playing.
        StopAnyPlay();
        MonitorButtonTest::TearDown();
    }
    // Waits for the relay to have received `n` PTZ frames and returns the codes.
    std::vector<int> Codes(size_t n) {
        // The result of the wait is not checked: after a timeout the caller's comparison fails and
        // prints the codes that did arrive. Codes beyond n are returned too, so an extra one also
        // fails if it has come by then.
        relay.waitFor([&] { return relay.requests(8).size() >= n; }, 60000);
        return PtzCodes(relay);
    }
    // Every code the panel sent: a sentinel code goes the same way after them,
    // and once it has arrived so has whatever was sent before it.
    std::vector<int> AllCodesSent() {
        // A value that no pad or zoom case in these tests expects, so it cannot be taken for a
        // code of the panel.
        constexpr int kSentinel = 99;
        SdkPtzControl(kSentinel);
        EXPECT_TRUE(relay.waitFor([&] {
            auto codes = PtzCodes(relay);
            return !codes.empty() && codes.back() == kSentinel;
        }, 60000)) << "the sentinel never came";
        auto codes = PtzCodes(relay);
        // Takes the sentinel off so that the result compares directly with the expected list. The
        // check on the last code keeps a real code from being dropped when the sentinel never
        // came.
        if (!codes.empty() && codes.back() == kSentinel) codes.pop_back();
        return codes;
    }
    sim::RelayServer relay{Stream("ptz")};
    videotest::PlayScreen screen;
};

TEST_F(MonitorButtonTest, TheTitleChoosesThePanel) {
    struct Case {
        const char* title;
        double height;
        int actionTag;  // 0: the PTZ panel
        const char* prompt;
    } cases[] = {
        {"对讲", 210, MonitorButton::kTalkTag, "按住讲话"},
        {"录制", 210, MonitorButton::kRecordTag, "按住录制"},
        {"", 160, 0, nullptr},
        {"云台", 160, 0, nullptr},
    };
    // An empty title and 云台 both lead to the PTZ panel. The other two titles give a taller panel
    // with one hold-to-act button, and only the talk one has a recorder hud.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto b = Open(c.title);
        ASSERT_TRUE(b->bgView);
        EXPECT_EQ(window->currentInputView(), b->bgView);
        EXPECT_EQ(b->bgView->bounds().height(), c.height);
        EXPECT_EQ(DismissLayers(), 1u);
        if (c.actionTag) {
            auto action = std::dynamic_pointer_cast<kit::Button>(b->bgView->viewWithTag(c.actionTag));
            ASSERT_TRUE(action);
            EXPECT_EQ(action->frame(), kit::Rect(117, 85, 85, 85));
            ASSERT_TRUE(b->statusLabel);
            EXPECT_EQ(b->statusLabel->text(), c.prompt);
            EXPECT_EQ(b->voiceHud != nullptr, c.actionTag == MonitorButton::kTalkTag);
            EXPECT_FALSE(b->angleView);
        } else {
            ASSERT_TRUE(b->angleView && b->sectionView && b->presetView && b->segment);
            EXPECT_EQ(b->segment->numberOfSegments(), 5);
            EXPECT_EQ(b->segment->selectedSegmentIndex(), 0);
            EXPECT_FALSE(b->angleView->isHidden());
            EXPECT_TRUE(b->sectionView->isHidden());
            EXPECT_TRUE(b->presetView->isHidden());
            EXPECT_FALSE(b->statusLabel);
        }
        EXPECT_TRUE(b->resignFirstResponder());
        EXPECT_EQ(DismissLayers(), 0u);
        EXPECT_FALSE(window->isKeyboardVisible());
        // Every case opens its button at the same place, so one left behind would lie under the
        // next.
        b->removeFromSuperview();
    }
}

TEST_F(MonitorButtonTest, ClosingLeavesNoDismissLayerAndTheNextTapReachesTheScreen) {
    // Covers y from 300 to 360, so the outside taps at (160, 330) land on its area while the
    // dismiss layer is up.
    auto target = std::make_shared<kit::Button>(kit::Rect(0, 300, 320, 60));
    int taps = 0;
    target->addTarget([&](kit::Control&) { ++taps; }, kit::ControlEvent::TouchUpInside);
    window->addSubview(target);

    struct Case {
        const char* name;
        std::function<void(MonitorButton&)> close;
    } cases[] = {
        {"close_button",
         [&](MonitorButton& b) {
             // Relies on the close button being the first subview of the panel.
             auto close = b.bgView->subviews().front();
             window->touchUp(window->touchDown(Centre(*close)));
         }},
        {"tap_outside", [&](MonitorButton&) { window->touchUp(window->touchDown({160, 330})); }},
        {"reopened_then_closed",
         [&](MonitorButton& b) {
             window->touchUp(window->touchDown({160, 330}));  // closed by a tap outside
             EXPECT_FALSE(b.isFirstResponder());
             // The target added in Open is still attached, so a plain tap opens the panel a second
             // time. The single layer expected next shows that the first opening left none behind.
             EXPECT_TRUE(driver->tap(b));  // and opened again
             EXPECT_TRUE(b.isFirstResponder());
             EXPECT_EQ(DismissLayers(), 1u);
             b.hideSelf();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Open("");
        c.close(*b);
        EXPECT_FALSE(b->isFirstResponder());
        EXPECT_FALSE(window->isKeyboardVisible());
        EXPECT_EQ(DismissLayers(), 0u);
        // Read after the closing, so the check counts only the tap that follows and does not
        // depend on whether the closing tap reached the target.
        const int before = taps;
        EXPECT_TRUE(driver->tap(*target));
        EXPECT_EQ(taps, before + 1);
        b->removeFromSuperview();
    }
}

TEST_F(MonitorButtonTest, AnIpadGetsNoPanel) {
    // Only the idiom changes, the size stays 320x568. It has to be set before the button is
    // tapped. Open still expects the button to become first responder, so what is missing on this
    // idiom is the panel and not the focus.
    auto profile = kit::ScreenProfile::points320x568();
    profile.idiom = kit::UserInterfaceIdiom::Pad;
    kit::Screen::main().setProfile(profile);
    auto b = Open("");
    EXPECT_FALSE(b->bgView);
    EXPECT_FALSE(window->isKeyboardVisible());
    // Closing must also work when no panel was ever built.
    b->hideSelf();
    EXPECT_EQ(DismissLayers(), 0u);
}

TEST_F(MonitorButtonTest, PagesShowThePadTheButtonsOrThePresets) {
    auto b = Open("");
    struct Case {
        int page;
        bool pad, section, preset;
    } cases[] = {{4, false, false, true}, {1, false, true, false}, {2, false, true, false},
                 {3, false, true, false}, {0, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ChoosePage(*b, c.page);
        EXPECT_EQ(!b->angleView->isHidden(), c.pad);
        EXPECT_EQ(!b->sectionView->isHidden(), c.section);
        EXPECT_EQ(!b->presetView->isHidden(), c.preset);
    }
}

TEST_F(PtzTest, HoldingEachPadDirectionSendsItsCodeAndReleasingStops) {
    auto b = Open("");
    // Each number is both the tag of a key and the code that the key sends, in the order the keys
    // are pressed here.
    const int pad[] = {11, 1, 13, 4, 14, 2, 12, 3};
    std::vector<int> want;
    for (int code : pad) {
        SCOPED_TRACE(code);
        auto key = b->angleView->viewWithTag(code);
        ASSERT_TRUE(key);
        auto t = Press(*key);
        want.push_back(code);
        // Checked while the finger is still down, which proves that the press itself sends the
        // code. After the first key the list is 11, then 11 and the stop code once the finger
        // lifts.
        EXPECT_EQ(Codes(want.size()), want);
        Release(t);
        want.push_back(MonitorButton::kStopCode);
        EXPECT_EQ(Codes(want.size()), want);
    }
}

TEST_F(PtzTest, PlusAndMinusSendThePagesCodes) {
    auto b = Open("");
    struct Case {
        int page;
        int minus, plus;  // 0: nothing
    } cases[] = {{1, 10, 9}, {2, 8, 7}, {3, 6, 5}};
    std::vector<int> want;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ChoosePage(*b, c.page);
        // The order of the subviews matters: minus is first, plus second. Page 1 therefore adds
        // 10, stop, 9, stop to the list.
        auto minus = b->sectionView->subviews()[0];
        auto plus = b->sectionView->subviews()[1];
        for (auto [button, code] : {std::pair{minus, c.minus}, std::pair{plus, c.plus}}) {
            Release(Press(*button));
            want.push_back(code);
            want.push_back(MonitorButton::kStopCode);
            EXPECT_EQ(Codes(want.size()), want);
        }
    }
    // On the preset page the buttons are hidden, and pressed anyway they send nothing;
    // the preset row's buttons do nothing either.
    ChoosePage(*b, 4);
    EXPECT_TRUE(b->sectionView->isHidden());
    kit::Control& minus = static_cast<kit::Control&>(*b->sectionView->subviews()[0]);
    // Hidden buttons cannot be reached by a touch, so the actions are called directly. What is
    // tested is that they look at the page and not only at the visibility.
    b->minusAction(minus);
    b->plusAction(minus);
    for (auto& v : b->presetView->subviews()) {
        if (auto button = std::dynamic_pointer_cast<kit::Button>(v)) {
            EXPECT_TRUE(driver->tap(*button));
        }
    }
    // Waiting for a count cannot show that nothing more was sent, so the list is closed off with
    // the sentinel.
    EXPECT_EQ(AllCodesSent(), want);
}

TEST_F(PtzTest, AMoveEndsWithTheStopCodeHoweverThePressEnds) {
    struct Case {
        const char* name;
        int page;
        // The fixture is passed in because the endings need its touch helpers. These must be
        // public in LiveFixture: C++ does not let a test class reach protected members through a
        // reference to its base.
        std::function<void(PtzTest&, MonitorButton&, const std::shared_ptr<kit::Touch>&)> end;
        bool panelStays;
    } cases[] = {
        {"slid_off", 0, [](PtzTest& t, MonitorButton&, const auto& touch) { t.ReleaseOutside(touch); }, true},
        {"cancelled", 0, [](PtzTest& t, MonitorButton&, const auto& touch) { t.Cancel(touch); }, true},
        {"panel_closed", 0, [](PtzTest&, MonitorButton& b, const auto&) { b.hideSelf(); }, false},
        {"zoom_slid_off", 1, [](PtzTest& t, MonitorButton&, const auto& touch) { t.ReleaseOutside(touch); }, true},
    };
    std::vector<int> want;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Open("");
        if (c.page) ChoosePage(*b, c.page);
        auto key = c.page ? b->sectionView->subviews()[1] : b->angleView->viewWithTag(13);
        auto touch = Press(*key);
        want.push_back(c.page ? 9 : 13);
        // In the panel_closed case the finger is still down, so the stop code can only come from
        // the closing. The four cases together give eight codes.
        c.end(*this, *b, touch);
        want.push_back(MonitorButton::kStopCode);
        EXPECT_EQ(Codes(want.size()), want);
        EXPECT_EQ(b->isFirstResponder(), c.panelStays);
        b->hideSelf();
        b->removeFromSuperview();
    }
    EXPECT_EQ(AllCodesSent(), want);  // closing after a stop sends no second one
}

// At 75 seconds the label reads 01:15. At 120 the limit ends the timer and brings back the prompt
// although the finger is still down, and holding on to 150 leaves the count at 120. The count is
// static and outlives the button, so each press has to start it from zero: the 60 second case
// would otherwise show 01:05 after the 5 second one.
TEST_F(MonitorButtonTest, TheRecordingClockCountsTheHeldSeconds) {
    struct Case {
        double held;
        const char* shown;
        bool timerRuns;
    } cases[] = {
        {0, "已录制", true},          {5, "已录制 00:05", true},   {60, "已录制 01:00", true},
        {75, "已录制 01:15", true},   {119, "已录制 01:59", true}, {120, "按住录制", false},
        {150, "按住录制", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        auto b = Open("录制");
        auto action = b->bgView->viewWithTag(MonitorButton::kRecordTag);
        auto t = Press(*action);
        EXPECT_EQ(b->statusLabel2->text(), "松手完成");
        driver->advance(c.held);
        EXPECT_EQ(b->statusLabel->text(), c.shown);
        EXPECT_EQ(b->counterTimer != nullptr, c.timerRuns);
        EXPECT_EQ(MonitorButton::recordSeconds(), std::min(int(c.held), MonitorButton::kRecordLimit));
        Release(t);
        EXPECT_EQ(b->statusLabel->text(), "按住录制");
        EXPECT_EQ(b->statusLabel2->text(), "");
        EXPECT_FALSE(b->counterTimer);
        b->hideSelf();
        b->removeFromSuperview();
    }
    // The formatter is not bound by the limit: 671 seconds are 11 * 60 + 11.
    EXPECT_EQ(MonitorButton::recordedText(600), "已录制 10:00");
    EXPECT_EQ(MonitorButton::recordedText(671), "已录制 11:11");
}

TEST_F(MonitorButtonTest, NoRecordingTimerOutlivesItsPress) {
    struct Case {
        const char* name;
        std::function<void(MonitorButtonTest&, MonitorButton&, const std::shared_ptr<kit::Touch>&)> end;
    } cases[] = {
        {"released_outside", [](MonitorButtonTest& t, MonitorButton&, const auto& touch) { t.ReleaseOutside(touch); }},
        {"cancelled", [](MonitorButtonTest& t, MonitorButton&, const auto& touch) { t.Cancel(touch); }},
        {"panel_closed", [](MonitorButtonTest&, MonitorButton& b, const auto&) { b.hideSelf(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Open("录制");
        auto action = b->bgView->viewWithTag(MonitorButton::kRecordTag);
        auto t = Press(*action);
        // Held weakly so that the test does not keep the timer alive. A timer that is gone and one
        // that is only invalidated both pass below.
        std::weak_ptr<kit::Timer> timer = b->counterTimer;
        ASSERT_TRUE(timer.lock() && timer.lock()->isValid());
        driver->advance(3);
        c.end(*this, *b, t);
        EXPECT_FALSE(b->counterTimer);
        EXPECT_TRUE(timer.expired() || !timer.lock()->isValid());
        // A timer still running would take the count from 3 to 13 here.
        driver->advance(10);
        EXPECT_EQ(MonitorButton::recordSeconds(), 3);
        b->hideSelf();
        if (b->isFirstResponder()) b->resignFirstResponder();
        // After panel_closed the finger is still down, so its touch is ended before the button
        // leaves the window.
        window->touchCancel(t);
        b->removeFromSuperview();
    }

    // A second press while the first still counts: one second per second, and the stop at 120 holds.
    auto b = Open("录制");
    kit::Control& action = static_cast<kit::Control&>(*b->bgView->viewWithTag(MonitorButton::kRecordTag));
    // Called directly, because a second press is wanted without a release in between. The second
    // call starts again from zero, so ten seconds later the count is 10; a kept count or two
    // timers at work would give 20. Another 200 seconds then run into the limit.
    b->statusChange(action);
    driver->advance(10);
    b->statusChange(action);
    driver->advance(10);
    EXPECT_EQ(MonitorButton::recordSeconds(), 10);
    driver->advance(200);
    EXPECT_EQ(MonitorButton::recordSeconds(), MonitorButton::kRecordLimit);
    EXPECT_EQ(b->statusLabel->text(), "按住录制");
    EXPECT_FALSE(b->counterTimer);
    b->hideSelf();
}

TEST_F(MonitorButtonTest, TalkBackRecordsThroughTheRecorderAndDiscardsTheFile) {
    // Lies in the temporary home that the fixture sets, so no file of the real user is touched.
    const std::filesystem::path file = home_ / "Documents" / "MySound.caf";
    EXPECT_EQ(MonitorButton::talkFilePath(), file.string());
    struct Case {
        const char* name;
        std::function<void(MonitorButtonTest&, MonitorButton&, const std::shared_ptr<kit::Touch>&)> end;
        bool panelStays;
    } cases[] = {
        {"released", [](MonitorButtonTest& t, MonitorButton&, const auto& touch) { t.Release(touch); }, true},
        {"released_outside", [](MonitorButtonTest& t, MonitorButton&, const auto& touch) { t.ReleaseOutside(touch); }, true},
        {"cancelled", [](MonitorButtonTest& t, MonitorButton&, const auto& touch) { t.Cancel(touch); }, true},
        {"panel_closed", [](MonitorButtonTest&, MonitorButton& b, const auto&) { b.hideSelf(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Open("对讲");
        auto hud = b->voiceHud;
        ASSERT_TRUE(hud);
        EXPECT_TRUE(hud->isHidden());
        auto t = Press(*b->bgView->viewWithTag(MonitorButton::kTalkTag));
        EXPECT_FALSE(hud->isHidden());
        EXPECT_TRUE(hud->isRecording());
        // The previous case ended with the file gone, so its presence here shows that this press
        // made a new one.
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_TRUE(b->statusLabel->isHidden());
        EXPECT_EQ(b->statusLabel2->text(), "松手完成");
        driver->advance(2);
        // The recorder's time follows the virtual clock, so two advanced seconds are exactly two
        // recorded ones.
        EXPECT_DOUBLE_EQ(hud->recorder().currentTime(), 2);
        c.end(*this, *b, t);
        EXPECT_FALSE(hud->isRecording());
        EXPECT_TRUE(hud->isHidden());
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(b->isFirstResponder(), c.panelStays);
        // The labels are checked only where the panel is still up, as they belong to it.
        if (c.panelStays) {
            EXPECT_FALSE(b->statusLabel->isHidden());
            EXPECT_EQ(b->statusLabel2->text(), "");
        }
        b->hideSelf();
        window->touchCancel(t);
        b->removeFromSuperview();
    }
}

}  // namespace
