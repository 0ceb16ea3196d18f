// Base controllers, the application delegate's record, and the per-screen
// progress overlay and hints, on the UI layer's headless window.
#include <gtest/gtest.h>

#include "app/base/AppDelegate.h"
#include "app/base/BaseNavigationController.h"
#include "app/base/BaseViewController.h"
#include "app/core/MyCache.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/storage/FileManager.h"
#include "tests/app/AppTestSupport.h"
#include "platform/kit/ui/Appearance.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableViewController.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// A bare screen whose rotation answers are plain fields, so that a test can change them and see
// who asks. The title is set in the constructor, before the first appearance at which the base
// class takes it.
class Screen : public BaseViewController {
public:
    explicit Screen(std::string t) { setTitle(std::move(t)); }
    bool rotates = true;
    unsigned orientations = kit::InterfaceOrientationMask::Portrait;
    bool shouldAutorotate() const override { return rotates; }
    unsigned supportedInterfaceOrientations() const override { return orientations; }
};

class BaseControllersTest : public kit::UiTest {
protected:
    // The base fixture has to run first, since it provides the window handed to the delegate.
    // Registering the delegate with the application is what lets the background and terminate
    // events reach it.
    void SetUp() override {
        kit::UiTest::SetUp();
        delegate = std::make_shared<AppDelegate>();
        delegate->setWindow(window);
        kit::Application::shared().setDelegate(delegate);
    }
    void TearDown() override {
        // The application object and the rotation setting below belong to the whole process, so
        // whatever is left in them would carry over into the next test.
        kit::Application::shared().reset();
        kit::NavigationController::setDefersRotationToTopController(false);
        kit::UiTest::TearDown();
    }
    // Turns the main loop's clock on by a second, so that appearance callbacks and short
    // animations are over before a check.
    void Settle() { kit::RunLoop::main().advance(1.0); }
    std::shared_ptr<AppDelegate> delegate;
};

// A plain list pushed on a tab's stack, as the request list is.
class Rows : public kit::TableViewController {
public:
    int numberOfRows(kit::TableView&, int) override { return 8; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override {
        auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
        cell->textLabel()->setText("row " + std::to_string(ip.row));
        return cell;
    }
    // Keeps the tapped rows in order, which shows both which row a tap reached and that it was
    // reached once.
    void didSelectRow(kit::TableView&, kit::IndexPath ip) override { selected.push_back(ip.row); }
    std::vector<int> selected;
};

// With the start-up's look the bar is an opaque picture: a list pushed on the
// stack starts below it, so its first row is the one a tap just under the bar
// reaches, and the bar is the orange picture the white bar icons read on.
TEST_F(BaseControllersTest, TheStartUpsBarLookKeepsAPushedListsFirstRowBelowTheBar) {
    // The look is shared by the whole process. It is cleared here so that only the start-up's
    // settings apply, and again at the end so that later tests do not inherit them.
    kit::Appearance::reset();
    AppDelegate::customizeAppearance();
    auto nav = std::make_shared<BaseNavigationController>(std::make_shared<Screen>("监控"));
    window->setRootViewController(nav);
    Settle();
    auto rows = std::make_shared<Rows>();
    nav->pushViewController(rows, false);
    Settle();
    const double barBottom = nav->navigationBar()->frame().maxY();
    EXPECT_EQ(barBottom, 64);
    // Four points below the bar is inside row 0 only if the list starts at the bar's lower edge.
    // Had it started at the top of the screen, the same point would lie 68 points into the list.
    driver->tapAt({160, barBottom + 4});
    EXPECT_EQ(rows->selected, std::vector<int>{0});

    auto shot = driver->screenshot();
    ASSERT_TRUE(shot);
    const auto bar = shot->pixel(160, 50);
    // White is strong in all the channels, so high red together with low blue tells the orange
    // picture from a plain white bar.
    EXPECT_GT(int(bar.r), 200);
    EXPECT_LT(int(bar.b), 100);
    kit::Appearance::reset();
}

TEST_F(BaseControllersTest, TitleIsTakenAtFirstAppearanceRestoredAndClearedOnTheWayOut) {
    auto first = std::make_shared<Screen>("设备");
    auto nav = std::make_shared<BaseNavigationController>(first);
    window->setRootViewController(nav);
    Settle();
    // The title is copied at the first appearance, and that copy is what later returns are
    // restored from.
    EXPECT_EQ(first->titString(), "设备");
    EXPECT_EQ(first->navigationItem().title(), "设备");
    EXPECT_EQ(kit::Application::shared().statusBarStyle(), kit::StatusBarStyle::LightContent);
    // With no extended edges the content starts beside the bars and not beneath them.
    EXPECT_EQ(first->edgesForExtendedLayout(), kit::RectEdge::None);
    EXPECT_EQ(nav->edgesForExtendedLayout(), kit::RectEdge::None);

    // Renamed after its first appearance: the first title comes back.
    first->setTitle("Renamed");
    auto second = std::make_shared<Screen>("详情");
    nav->pushViewController(second, false);
    Settle();
    // While another screen covers it, the first screen's navigation title is empty. The pop below
    // has to bring back the copy, not "Renamed".
    EXPECT_EQ(first->navigationItem().title(), "");
    nav->popViewController(false);
    Settle();
    EXPECT_EQ(first->navigationItem().title(), "设备");

    // An explicit titString wins.
    first->setTitString(std::string("新标题"));
    // The test still holds the popped screen, so the same object can be pushed a second time.
    nav->pushViewController(second, false);
    Settle();
    nav->popViewController(false);
    Settle();
    EXPECT_EQ(first->navigationItem().title(), "新标题");
}

TEST_F(BaseControllersTest, EveryNavigationControllerAsksItsTopScreenAboutRotation) {
    // The top screen answers the opposite of the defaults that the root keeps, so each answer
    // tells which of the two was asked. One object serves both rounds, as it is popped before the
    // next push.
    auto top = std::make_shared<Screen>("live");
    top->rotates = false;
    top->orientations = kit::InterfaceOrientationMask::Landscape;
    for (bool ours : {true, false}) {
        SCOPED_TRACE(ours ? "BaseNavigationController" : "plain navigation controller");
        std::shared_ptr<kit::NavigationController> nav =
            ours ? std::make_shared<BaseNavigationController>(std::make_shared<Screen>("root"))
                 : std::make_shared<kit::NavigationController>(std::make_shared<Screen>("root"));
        nav->pushViewController(top, false);
        EXPECT_FALSE(nav->shouldAutorotate());
        EXPECT_EQ(nav->supportedInterfaceOrientations(), kit::InterfaceOrientationMask::Landscape);
        nav->popViewController(false);
        // After the pop the root's answers come back, so the controller must ask whichever screen
        // is on top now and not keep an earlier answer.
        EXPECT_TRUE(nav->shouldAutorotate());
        EXPECT_EQ(nav->supportedInterfaceOrientations(), kit::InterfaceOrientationMask::Portrait);
    }
    EXPECT_EQ(AppDelegate::current(), delegate);
}

TEST_F(BaseControllersTest, HintPositionFollowsTheScreenHeight) {
    struct Case {
        kit::ScreenProfile profile;
        float extra;
        // Expected distance, in points, from the middle of the overlay down to the middle of the
        // hint's box.
        double below;
    };
    // The base distance is 200 on the 320 x 568 screen and 150 on the other two, and `extra` is
    // added to it: 200 - 50 = 150 and 150 + 20 = 170.
    const Case cases[] = {
        {kit::ScreenProfile::points320x568(), 0, 200},
        {kit::ScreenProfile::points320x568(), -50, 150},
        {kit::ScreenProfile::points320x480(), 0, 150},
        {kit::ScreenProfile::points375x667(), 0, 150},
        {kit::ScreenProfile::points375x667(), 20, 170},
    };
    auto screen = std::make_shared<Screen>("s");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.size.height);
        kit::Screen::main().setProfile(c.profile);
        // The distance is measured within the overlay, so the window has to take the new screen's
        // size before the hint is shown.
        window->setFrame(kit::Screen::main().bounds());
        UIViewControllerHUD::showHint(*screen, "已保存", c.extra);
        auto hints = driver->findAllOf<kit::ProgressOverlay>();
        ASSERT_EQ(hints.size(), 1u);
        auto hint = hints[0];
        // The box gets its frame during layout, so layout is forced before the frame is read.
        hint->layoutIfNeeded();
        kit::Rect box = hint->boxFrame();
        EXPECT_NEAR(box.origin.y + box.size.height / 2 - hint->bounds().size.height / 2, c.below, 0.5);
        EXPECT_EQ(hint->labelText(), "已保存");
        EXPECT_EQ(hint->mode(), kit::ProgressOverlayMode::Text);
        EXPECT_DOUBLE_EQ(hint->margin(), 10);
        // Touches pass through while it shows; it leaves the window after 2 s.
        EXPECT_FALSE(hint->isUserInteractionEnabled());
        // Still there at 1.9 s and gone by 2.9 s, which leaves room for a fade after the 2 s. It
        // must be gone before the next case, which expects to find exactly one overlay.
        kit::RunLoop::main().advance(1.9);
        EXPECT_TRUE(hint->superview());
        kit::RunLoop::main().advance(1.0);
        EXPECT_FALSE(hint->superview());
    }
}

TEST_F(BaseControllersTest, OneWaitingOverlayPerScreen) {
    auto screen = std::make_shared<Screen>("s");
    window->setRootViewController(screen);
    Settle();
    auto& view = *screen->view();

    UIViewControllerHUD::hideHud(*screen);  // none yet: nothing happens
    EXPECT_FALSE(UIViewControllerHUD::HUD(*screen));

    UIViewControllerHUD::showHudInView(*screen, view, "登录中...");
    auto first = UIViewControllerHUD::HUD(*screen);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview().get(), &view);
    EXPECT_EQ(first->labelText(), "登录中...");
    EXPECT_EQ(first->mode(), kit::ProgressOverlayMode::Indeterminate);
    EXPECT_EQ(first->frame(), view.bounds());

    // A second wait replaces the first, which does not stay behind blocking the view.
    UIViewControllerHUD::showHudInView(*screen, view, "正在发送申请...");
    auto second = UIViewControllerHUD::HUD(*screen);
    EXPECT_NE(first, second);
    // The replaced overlay leaves the view at once, with no turn of the main loop in between, so
    // the two do not cover the view together.
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(driver->findAllOf<kit::ProgressOverlay>().size(), 1u);

    UIViewControllerHUD::hideHud(*screen);
    Settle();
    EXPECT_FALSE(second->isShowing());
    // Hiding ends the showing but leaves the overlay in the view and on record. A non-null HUD()
    // therefore does not mean that a wait is still going on; isShowing() tells that.
    EXPECT_EQ(second->superview().get(), &view);
    EXPECT_EQ(UIViewControllerHUD::HUD(*screen), second);

    // The record goes with its screen.
    std::weak_ptr<kit::ProgressOverlay> weak = second;
    // Every strong reference the test has must go before the check: both overlays, the window's
    // root and the screen itself. `view` refers to that screen's view and must not be used after
    // this.
    second.reset();
    first.reset();
    window->setRootViewController(nullptr);
    screen.reset();
    // A call for another screen comes before the check, so the test also holds if the entry of a
    // screen that is gone is dropped only at the next use of the records.
    UIViewControllerHUD::setHUD(*std::make_shared<Screen>("other"), nullptr);
    EXPECT_TRUE(weak.expired());
}

TEST_F(BaseControllersTest, TheCacheIndexIsSavedBeforeTheApplicationMayStop) {
    apptest::TempFolder home;
    // The cache folder is placed under the application home, so the home has to be set before the
    // cache is first asked for.
    kit::AppHome::setPath(home.path());
    MyCache::setMyCacheFolderName("0");
    for (const char* event : {"background", "terminate"}) {
        SCOPED_TRACE(event);
        auto cache = MyCache::currentCache();
        // Each round has its own key. The index written in the background round is still on disk
        // in the terminate round, and a shared key would be found there without any new save.
        std::string key = std::string("k-") + event;
        cache->setData(kit::Data{1, 2, 3}, key);
        // Lets the file work end first, so that what is missing from the index is due to the
        // delayed save alone.
        cache->waitForFileWork();
        std::string index = cache->cacheRootDirectory() + "/cache.plist";
        // The save is half a second away on the main loop's clock, which has not moved.
        auto before = kit::FileManager::readFile(index);
        EXPECT_TRUE(!before || std::string(before->begin(), before->end()).find(key) == std::string::npos);
        if (std::string(event) == "background")
            kit::Application::shared().enterBackground();
        else
            kit::Application::shared().terminate();
        // Read straight after the event without advancing the loop: the save must be finished by
        // the time the event call returns, as the process may not run any further.
        auto after = kit::FileManager::readFile(index);
        ASSERT_TRUE(after);
        EXPECT_NE(std::string(after->begin(), after->end()).find(key), std::string::npos);
    }
    // The home path is shared by the whole process and the temporary folder goes away with this
    // scope, so the path is cleared first.
    kit::AppHome::setPath("");
}

}  // namespace
