// The portrait live view signed in to the platform simulator, playing cameras
// of the relay simulators: the delayed play with pictures shown as they come,
// the place list two names a row, the definition menu, swipes, and the hand-
// over of a running play to the landscape view and back (one play, one screen
// that believes it plays, and a back button that always leads out), a failed
// play's text going along with it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/base/UIViewControllerHUD.h"
#include "monitor/screens/MonitoringTableViewController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "tests/monitor/screens/LiveViewFixture.h"

namespace {

using namespace livetest;
using kit::ControlState::Normal;

class PortraitLiveViewTest : public LiveViewTest {
protected:
    void TearDown() override {
        for (std::shared_ptr<MonitoringPlayController> s :
             {std::static_pointer_cast<MonitoringPlayController>(portrait),
              portrait ? std::static_pointer_cast<MonitoringPlayController>(portrait->monitorLandscape()) : nullptr})
            if (s && s->isMonitoring) {
                s->stopPlayVideo(true);
                waitUntil([&] { return !s->isMonitoring; });
            }
        portrait.reset();
        LiveViewTest::TearDown();
    }
    void OpenPortrait(const char* cameraId) {
        portrait = std::make_shared<MonitoringTableViewController>();
        portrait->placeString = std::string("Cam ") + cameraId;
        portrait->setDeviceNode(Find(cameraId));
        ASSERT_TRUE(nav->pushViewController(portrait, true));
        driver->advance(kit::ViewController::kTransitionDuration);
    }
    // The next picture that lands in `view` (its image is cleared first).
    bool PictureIn(kit::ImageView& view) {
        view.setImage(nullptr);
        return waitUntil([&] { return view.image() && view.image()->pixelWidth() > 1; });
    }
    bool TapBack(kit::ViewController& screen) {
        auto item = screen.navigationItem().leftBarButtonItem();
        return item && driver->tapBarButton(*item);
    }
    std::vector<std::string> ListedPlaces() {
        std::vector<std::string> titles;
        auto& table = *portrait->mtableview;
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = table.cellForRow({0, row});
            if (!cell) continue;
            for (auto& b : driver->findAllOf<kit::Button>())
                if (b->isDescendantOf(cell.get())) titles.push_back(b->currentTitle());
        }
        return titles;
    }

    std::shared_ptr<MonitoringTableViewController> portrait;
};

TEST_F(PortraitLiveViewTest, PlaysLateAndShowsPicturesWithoutFittingThem) {
    OpenPortrait("c1");
    EXPECT_EQ(nav->topViewController(), portrait);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(kit::Application::shared().statusBarOrientation(), kit::InterfaceOrientation::Portrait);
    EXPECT_EQ(portrait->nameButton->currentTitle(), "Cam c1");
    driver->advance(MonitoringPlayController::kStartDelay - kit::ViewController::kTransitionDuration - 0.01);
    EXPECT_FALSE(portrait->isMonitoring);
    driver->advance(0.02);
    EXPECT_TRUE(portrait->isMonitoring);
    EXPECT_TRUE(portrait->loadingView->isAnimating());
    ASSERT_TRUE(PictureIn(*portrait->monitorView));
    // 704 x 576 pixels in the picture area as it is: the area keeps its frame.
    EXPECT_EQ(portrait->monitorView->frame(), kit::Rect(0, 0, 320, 240));
    EXPECT_EQ(portrait->monitorView->image()->pixelWidth(), 704);
    EXPECT_FALSE(portrait->loadingView->isAnimating());
    EXPECT_TRUE(waitUntil([&] { return portrait->sizeButton->currentTitle() != "0KB"; }));

    // Back stops the play and the screen goes at once; the stop reports behind it.
    ASSERT_TRUE(TapBack(*portrait));
    EXPECT_TRUE(portrait->leaving());
    EXPECT_NE(nav->topViewController(), portrait);
    ASSERT_TRUE(waitUntil([&] { return !portrait->isMonitoring; }));
    EXPECT_FALSE(Manager()->IsPlaying());
}

TEST_F(PortraitLiveViewTest, ThePlaceListShowsTwoNamesARowAndAChoiceOnlyRenames) {
    OpenPortrait("c1");
    driver->advance(0.6);
    ASSERT_TRUE(PictureIn(*portrait->monitorView));
    EXPECT_EQ(portrait->mtableview->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(driver->tap(*portrait->nameButton));
    EXPECT_EQ(portrait->mtableview->numberOfRowsInSection(0), 3);
    EXPECT_EQ(portrait->nameButton->imageForState(Normal)->name(), "ico_arrow_up");
    const std::vector<std::string> want = {"Cam c1[0]", "Cam c1[1]", "Cam c1[2]",
                                           "Cam c1[3]", "Cam c1[4]", "Cam c1[5]"};
    EXPECT_EQ(ListedPlaces(), want);

    ASSERT_TRUE(driver->tapText("Cam c1[3]"));
    EXPECT_EQ(portrait->mtableview->numberOfRowsInSection(0), 0);
    EXPECT_EQ(portrait->nameButton->currentTitle(), "Cam c1[3]");
    EXPECT_EQ(portrait->nameButton->imageForState(Normal)->name(), "ico_arrow_down");
    // The same camera plays on.
    EXPECT_EQ(Plays("c1"), 1u);
    EXPECT_TRUE(PictureIn(*portrait->monitorView));

    // The definition menu: the face takes the chosen entry.
    ASSERT_TRUE(driver->tap(*portrait->downMenuButton));
    ASSERT_TRUE(driver->tap(*portrait->SDButton));
    EXPECT_EQ(portrait->homeLabel->text(), "标清");
    EXPECT_TRUE(portrait->SDButton->isSelected());
    EXPECT_FALSE(portrait->HDButton->isSelected());
    EXPECT_EQ(nav->topViewController(), portrait);

    // The command row's hints; arming is not available and the guard button keeps its state.
    for (auto [button, text] : {std::pair{portrait->aegistButton, "暂不支持布防"},
                                std::pair{portrait->aegistButton, "暂不支持布防"},
                                std::pair{portrait->voiceButton, "声音关闭"}}) {
        ASSERT_TRUE(driver->tap(*button));
        ASSERT_FALSE(driver->overlays().empty());
        EXPECT_EQ(driver->overlays().back()->labelText(), text);
        driver->advance(3);
    }
    EXPECT_FALSE(portrait->aegistButton->isSelected());
    // The snapshot keeps the picture on screen, as the landscape view's does.
    ASSERT_TRUE(driver->tap(*portrait->screenButton));
    ASSERT_TRUE(waitUntil([&] {
        auto overlays = driver->overlays();
        return !overlays.empty() && overlays.back()->labelText() == MonitoringPlayController::kSnapshotSaved;
    }));
    driver->advance(3);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ / "Pictures"), {}), 1);
    // The floating button opens the PTZ panel.
    ASSERT_TRUE(driver->tap(*portrait->floatButton));
    EXPECT_TRUE(portrait->floatButton->isFirstResponder());
    EXPECT_TRUE(portrait->floatButton->angleView);
    portrait->floatButton->hideSelf();
}

TEST_F(PortraitLiveViewTest, ASwipeStopsAndPlaysTheNeighbour) {
    OpenPortrait("c1");
    driver->advance(0.6);
    ASSERT_TRUE(PictureIn(*portrait->monitorView));
    ASSERT_TRUE(driver->swipe(*portrait->monitorView, kit::SwipeDirection::Left));
    ASSERT_TRUE(waitUntil([&] { return Plays("c3") == 1; }));
    EXPECT_EQ(portrait->nameButton->currentTitle(), "Cam c3");
    ASSERT_TRUE(waitUntil([&] { return portrait->monitorView->image() && portrait->monitorView->image()->pixelWidth() == 176; }));
    EXPECT_EQ(portrait->camera()->m_strCameraId, "c3");
}

// A tap on the picture opens the landscape view with the play running, which
// hands it back on its back button: one play all along, the pictures on the
// screen in front, and the portrait view's back still leads out.
TEST_F(PortraitLiveViewTest, TheLandscapeViewTakesThePlayAndHandsItBack) {
    OpenPortrait("c1");
    driver->advance(0.6);
    ASSERT_TRUE(PictureIn(*portrait->monitorView));

    ASSERT_TRUE(driver->tap(*portrait->monitorView));
    auto landscape = portrait->monitorLandscape();
    ASSERT_TRUE(landscape);
    EXPECT_EQ(nav->topViewController(), landscape);
    EXPECT_FALSE(kit::AnimationLog::lastAnimated("NavigationController.push"));
    EXPECT_TRUE(landscape->isMonitoring);
    EXPECT_FALSE(portrait->isMonitoring);
    EXPECT_EQ(landscape->nameButton->currentTitle(), "Cam c1");
    ASSERT_TRUE(PictureIn(*landscape->monitorView));
    EXPECT_EQ(landscape->monitorView->frame(), kit::Rect(88, 0, 391, 320));
    driver->advance(2);  // no second start
    EXPECT_EQ(Plays("c1"), 1u);

    // Back hands the play over at once.
    ASSERT_TRUE(driver->tap(*landscape->backButton));
    EXPECT_EQ(nav->topViewController(), portrait);
    EXPECT_TRUE(landscape->handedBackPlay());
    EXPECT_FALSE(landscape->isMonitoring);
    EXPECT_TRUE(portrait->isMonitoring);
    EXPECT_TRUE(Manager()->IsPlaying());
    ASSERT_TRUE(PictureIn(*portrait->monitorView));
    driver->advance(2);
    EXPECT_EQ(Plays("c1"), 1u);

    // Again, with a swipe over there: the camera swiped to comes back here.
    ASSERT_TRUE(driver->tap(*portrait->monitorView));
    ASSERT_EQ(nav->topViewController(), landscape);
    ASSERT_TRUE(PictureIn(*landscape->monitorView));
    ASSERT_TRUE(driver->swipe(*landscape->monitorView, kit::SwipeDirection::Right));
    ASSERT_TRUE(waitUntil([&] { return Plays("c2") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !landscape->stopping() && landscape->isMonitoring; }));
    ASSERT_TRUE(driver->tap(*landscape->backButton));
    EXPECT_EQ(nav->topViewController(), portrait);
    EXPECT_EQ(portrait->nameButton->currentTitle(), "Cam c2");
    EXPECT_EQ(portrait->camera()->m_strCameraId, "c2");
    ASSERT_TRUE(waitUntil([&] { return portrait->monitorView->image() && portrait->monitorView->image()->pixelWidth() == 1920; }));

    // And the portrait view's back stops that play and leaves.
    ASSERT_TRUE(TapBack(*portrait));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != portrait; }));
    EXPECT_FALSE(Manager()->IsPlaying());
    EXPECT_FALSE(landscape->isMonitoring);
}

TEST_F(PortraitLiveViewTest, OpenedBeforeThePlayTheLandscapeViewStartsItAndHandsItBack) {
    OpenPortrait("c3");
    // Within the delayed start: the portrait view's start is called off.
    ASSERT_TRUE(driver->tap(*portrait->monitorView));
    auto landscape = portrait->monitorLandscape();
    ASSERT_EQ(nav->topViewController(), landscape);
    driver->advance(1);
    ASSERT_TRUE(waitUntil([&] { return landscape->isMonitoring; }));
    ASSERT_TRUE(PictureIn(*landscape->monitorView));
    EXPECT_FALSE(portrait->isMonitoring);
    EXPECT_EQ(Plays("c3"), 1u);

    ASSERT_TRUE(driver->tap(*landscape->backButton));
    EXPECT_TRUE(portrait->isMonitoring);
    ASSERT_TRUE(PictureIn(*portrait->monitorView));
    driver->advance(2);
    EXPECT_EQ(Plays("c3"), 1u);

    // Back during the landscape view's own restart: it leaves at once, the restart is
    // called off, and the portrait view starts afresh on the camera swiped to once that
    // stop is done.
    ASSERT_TRUE(driver->tap(*portrait->monitorView));
    ASSERT_TRUE(PictureIn(*landscape->monitorView));
    // The swipe's stop takes a second to settle, so the back tap just after it meets
    // the stop under way even when a busy machine holds this thread a while.
    Manager()->SetStopSettleMs(1000);
    ASSERT_TRUE(driver->swipe(*landscape->monitorView, kit::SwipeDirection::Right));
    ASSERT_TRUE(landscape->stopping());
    ASSERT_TRUE(driver->tap(*landscape->backButton));
    EXPECT_EQ(nav->topViewController(), portrait);
    EXPECT_FALSE(landscape->handedBackPlay());
    ASSERT_TRUE(waitUntil([&] { return !landscape->isMonitoring; }));
    Manager()->SetStopSettleMs(5);
    EXPECT_EQ(portrait->camera()->m_strCameraId, "c1");
    driver->advance(1);
    ASSERT_TRUE(waitUntil([&] { return Plays("c1") == 1; }));
    EXPECT_TRUE(portrait->isMonitoring);
    ASSERT_TRUE(PictureIn(*portrait->monitorView));
}

// A play that failed here goes along with its failure: the landscape view
// opened on it says so on its black picture, and so does this view when the
// play comes back; a swipe to a neighbour that plays takes the text away.
TEST_F(PortraitLiveViewTest, AFailedPlaySaysSoOnBothViewsUntilANewPlayStarts) {
    const std::string failed = MonitoringPlayController::kRelayFailedText;
    relays["c3"]->setRefuse(true);
    OpenPortrait("c3");
    driver->advance(0.6);
    ASSERT_TRUE(waitUntil([&] { return PictureSays(*portrait, failed); }));
    driver->advance(UIViewControllerHUD::kHintSeconds + 1);
    EXPECT_TRUE(PictureSays(*portrait, failed));
    EXPECT_FALSE(portrait->loadingView->isAnimating());

    ASSERT_TRUE(driver->tap(*portrait->monitorView));
    auto landscape = portrait->monitorLandscape();
    ASSERT_TRUE(landscape);
    ASSERT_EQ(nav->topViewController(), landscape);
    EXPECT_TRUE(landscape->isMonitoring);
    EXPECT_TRUE(PictureSays(*landscape, failed));
    driver->advance(UIViewControllerHUD::kHintSeconds + 1);
    EXPECT_TRUE(PictureSays(*landscape, failed));
    EXPECT_FALSE(landscape->loadingView->isAnimating());
    EXPECT_EQ(landscape->monitorView->image(), nullptr);

    ASSERT_TRUE(driver->tap(*landscape->backButton));
    ASSERT_EQ(nav->topViewController(), portrait);
    EXPECT_TRUE(portrait->isMonitoring);
    EXPECT_TRUE(PictureSays(*portrait, failed));
    driver->advance(kit::ViewController::kTransitionDuration);

    ASSERT_TRUE(driver->swipe(*portrait->monitorView, kit::SwipeDirection::Right));  // c3 -> c1
    ASSERT_TRUE(waitUntil([&] { return Plays("c1") == 1; }));
    EXPECT_FALSE(PictureSays(*portrait, failed));
    ASSERT_TRUE(PictureIn(*portrait->monitorView));
    ASSERT_TRUE(driver->tap(*portrait->monitorView));
    ASSERT_EQ(nav->topViewController(), landscape);
    EXPECT_FALSE(PictureSays(*landscape, failed));
    ASSERT_TRUE(PictureIn(*landscape->monitorView));
}

}  // namespace
