// The side-bar container on a headless window: opening and closing by its
// operations and by drags through the window, the judge offsets, the close
// durations, the shadow by device model, and content controllers by class name.
#include <gtest/gtest.h>

#include <cmath>

#include "app/base/SliderViewController.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/TableViewCell.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// The constructor only stores the colour; it reaches the view in viewDidLoad, once there is a view
// to paint.
class Page : public kit::ViewController {
public:
    explicit Page(kit::Color c) : colour(c) {}
    void viewDidLoad() override { view()->setBackgroundColor(colour); }
    kit::Color colour;
};
// A type of its own with no constructor arguments, so that a factory can build it and the slider
// can file it under the name "PageA".
class PageA : public Page {
public:
    PageA() : Page(kit::Color::rgb255(240, 200, 120)) {}
};
class PageB : public Page {
public:
    PageB() : Page(kit::Color::rgb255(120, 200, 240)) {}
};

// Counts runs of the registered factories. It is a global because the registration is static and
// its lambdas capture nothing, so they need not refer to one test's fixture.
int gMade = 0;

// Holds a slider with PageA as content and a plain page on each side, not yet on the window. A
// test that needs other settings changes them first and then calls Show().
class SideBarTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        SliderViewController::registerContentClass("PageA", [] {
            ++gMade;
            return std::make_shared<PageA>();
        });
        SliderViewController::registerContentClass("PageB", [] {
            ++gMade;
            return std::make_shared<PageB>();
        });
        // The count starts at zero for each test. The PageA set as content below is made directly,
        // not by its factory, so it does not count.
        gMade = 0;
        slider = std::make_shared<SliderViewController>();
        slider->setLeftVC(std::make_shared<Page>(kit::Color::rgb255(60, 60, 60)));
        slider->setRightVC(std::make_shared<Page>(kit::Color::rgb255(90, 90, 90)));
        slider->setMainVC(std::make_shared<PageA>());
    }
    void TearDown() override {
        // The shadow test leaves another machine name in the global screen profile; putting the
        // standard one back keeps it from reaching later tests.
        kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
        kit::UiTest::TearDown();
    }
    void Show() {
        window->setRootViewController(slider);
        driver->advance(0.5);
    }
    kit::View& Content() { return *slider->mainContentView(); }
    // A finger on the content, moved right by `dx` points in steps, then lifted.
    void Drag(double dx) {
        // Each step is the distance from the starting point, not from the step before: a drag of
        // 100 goes through 25, 50, 75 and 100. The half second afterwards outlasts the default
        // opening (0.4) and closing (0.3) animations, so callers see the final state.
        std::vector<kit::Point> steps;
        for (double d : {dx / 4, dx / 2, dx * 3 / 4, dx}) steps.push_back({d, 0});
        driver->pan(Content(), steps);
        driver->advance(0.5);
    }
    double LastAnimation() const {
        // Searches backwards for the newest view animation, passing over records of other kinds.
        // The result is the duration it was started with, so it can be read before time advances.
        // With no such record it is -1, which equals no expected duration.
        const auto& records = kit::AnimationLog::records();
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->what == "View.animate") return it->duration;
        return -1;
    }
    std::shared_ptr<SliderViewController> slider;
};

TEST_F(SideBarTest, ShowLeftShrinksTheContentAsideAndAgainCloses) {
    Show();
    slider->showLeftViewController();
    EXPECT_NEAR(LastAnimation(), 0.4, 1e-6);
    const auto t = Content().transform();
    EXPECT_NEAR(t.a, 0.85, 1e-6);
    EXPECT_NEAR(t.d, 0.85, 1e-6);
    // Scaling about the centre narrows the 320-point content to 272 and insets its left edge by
    // 24. The translation is the offset less that inset, 160 - 24 = 136, which puts the visible
    // edge exactly at 160.
    EXPECT_NEAR(t.tx, 136, 1e-4);
    EXPECT_NEAR(Content().frame().origin.x, 160, 1e-4);
    EXPECT_FALSE(slider->isShowingLeft()) << "open once the animation ends";
    driver->advance(0.45);
    EXPECT_TRUE(slider->isShowingLeft());
    EXPECT_TRUE(slider->tapGestureRec()->isEnabled());
    EXPECT_FALSE(slider->MainVC()->view()->isUserInteractionEnabled());

    // The same call acts as a toggle: with the left side already open it closes it.
    slider->showLeftViewController();
    EXPECT_NEAR(LastAnimation(), 0.3, 1e-6) << "tx 136 is not the offset 160: the right close duration";
    driver->advance(0.35);
    EXPECT_TRUE(Content().transform().isIdentity());
    EXPECT_FALSE(slider->isShowingLeft());
    EXPECT_FALSE(slider->tapGestureRec()->isEnabled());
    EXPECT_TRUE(slider->MainVC()->view()->isUserInteractionEnabled());

    // A tap on the content closes an open side.
    slider->showRightViewController();
    driver->advance(0.45);
    EXPECT_TRUE(slider->isShowingRight());
    EXPECT_NEAR(Content().transform().tx, -136, 1e-4);
    EXPECT_TRUE(driver->tap(Content()));
    driver->advance(0.35);
    EXPECT_FALSE(slider->isShowingRight());
    EXPECT_TRUE(Content().transform().isIdentity());
}

TEST_F(SideBarTest, DragsOpenPastTheJudgeOffsetsOnly) {
    // Unscaled content, so the finger's points are the content's.
    slider->setLeftSContentScale(1);
    // With scale 1 there is no inset to subtract, so an open side has a translation of exactly 160
    // or -160.
    slider->setRightSContentScale(1);
    Show();
    struct Case {
        const char* name;
        double dx;
        bool left, right;
        double tx;
    };
    // The limit of 100 points is strict and the same in both directions: 101 opens, while 100
    // springs back to zero.
    const Case cases[] = {
        {"right by 101 opens the left side", 101, true, false, 160},
        {"right by 100 closes", 100, false, false, 0},
        {"left by 101 opens the right side", -101, false, true, -160},
        {"left by 100 closes", -100, false, false, 0},
        {"right by 30 closes", 30, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One slider serves all the cases, so the side opened by the case before is closed first,
        // without an animation to wait for. Otherwise the drag would start from an open side.
        slider->closeSideBarWithAnimate(false, nullptr);
        Drag(c.dx);
        EXPECT_EQ(slider->isShowingLeft(), c.left);
        EXPECT_EQ(slider->isShowingRight(), c.right);
        EXPECT_NEAR(Content().transform().tx, c.tx, 1e-4);
        EXPECT_EQ(slider->tapGestureRec()->isEnabled(), c.left || c.right);
    }
    // The left open transform's translation is the offset itself: the close takes the left duration.
    slider->setLeftSCloseDuration(0.5f);
    // The last drag ended closed, so this call opens the side rather than toggling it shut. Once
    // open, the translation is 160, equal to the offset, and the close therefore takes the 0.5 set
    // above instead of the default 0.3.
    slider->showLeftViewController();
    driver->advance(0.45);
    slider->closeSideBar();
    EXPECT_NEAR(LastAnimation(), 0.5, 1e-6);
}

TEST_F(SideBarTest, ASideThatMayNotOpenIgnoresDragsAndCalls) {
    slider->setCanShowLeft(false);
    Show();
    // 150 points is well past the limit of 100, so it is the setting alone that keeps the side
    // shut.
    Drag(150);
    EXPECT_TRUE(Content().transform().isIdentity());
    EXPECT_FALSE(slider->isShowingLeft());
    slider->showLeftViewController();
    driver->advance(0.5);
    EXPECT_FALSE(slider->isShowingLeft());
    EXPECT_TRUE(slider->leftSideView()->subviews().empty()) << "its controller was not placed";
    // The other side still opens; a default-scaled drag.
    Drag(-150);
    EXPECT_TRUE(slider->isShowingRight());
    EXPECT_NEAR(Content().transform().a, 0.85, 1e-6);
}

TEST_F(SideBarTest, ShadowByDeviceModel) {
    struct Case {
        const char* machine;
        bool shadow;
    };
    // The minor number can decide too: iPad2,4 gets no shadow, while iPad2,5 does. A name outside
    // the device families, such as x86_64, gets one.
    const Case cases[] = {{"iPhone3,1", false}, {"iPhone4,1", true},  {"iPhone7,2", true}, {"iPod3,1", false},
                          {"iPod5,1", true},    {"iPad2,4", false},   {"iPad2,5", true},   {"x86_64", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        auto profile = kit::ScreenProfile::points320x568();
        profile.machine = c.machine;
        // The profile is set before the slider is made, and each case has a fresh slider, so no
        // shadow from an earlier model can be left on the layer.
        kit::Screen::main().setProfile(profile);
        auto s = std::make_shared<SliderViewController>();
        s->setLeftVC(std::make_shared<Page>(kit::Color::gray()));
        // Called for its effect, not its result: this slider is not put on the window, so nothing
        // else here asks for its view before the content layer is used.
        s->view();
        s->configureViewShadowWithDirection(1);
        const auto& layer = s->mainContentView()->layer();
        EXPECT_EQ(layer.hasShadow(), c.shadow);
        if (c.shadow) {
            EXPECT_EQ(layer.shadowOffset(), (kit::Size{-2, 1}));
            EXPECT_DOUBLE_EQ(layer.shadowOpacity(), 0.8);
            // The layer is held by reference, so the second call shows through it. The direction
            // flips only the horizontal offset, from -2 to 2; the vertical one stays 1.
            s->configureViewShadowWithDirection(0);
            EXPECT_EQ(layer.shadowOffset(), (kit::Size{2, 1}));
        }
    }
}

TEST_F(SideBarTest, ContentByClassNameIsKeptAndReused) {
    Show();
    auto first = slider->MainVC();
    ASSERT_TRUE(first);
    EXPECT_EQ(slider->controllersDict().count("PageA"), 1u);
    EXPECT_EQ(gMade, 0) << "the given content controller is the one of its class";
    slider->showContentControllerWithModel("PageB");
    auto b = slider->MainVC();
    EXPECT_EQ(gMade, 1);
    // The new controller's view replaces the old one instead of being stacked on it.
    ASSERT_EQ(Content().subviews().size(), 1u);
    EXPECT_EQ(Content().subviews()[0], b->view());
    slider->showContentControllerWithModel("PageA");
    EXPECT_EQ(slider->MainVC(), first) << "kept";
    slider->showContentControllerWithModel("PageB");
    EXPECT_EQ(slider->MainVC(), b) << "reused";
    EXPECT_EQ(gMade, 1);
    // A name that names no class: nothing shown instead, nothing kept.
    slider->showContentControllerWithModel("NoSuchScreen");
    // An unknown name leaves PageB in place, and the dictionary keeps its two entries, PageA and
    // PageB.
    EXPECT_EQ(slider->MainVC(), b);
    EXPECT_EQ(slider->controllersDict().size(), 2u);
    EXPECT_EQ(slider->controllersDict().count("NoSuchScreen"), 0u);
}

TEST_F(SideBarTest, WithoutContentTheDefaultNameIsHandledSafely) {
    // No controllers are set here, unlike the fixture's slider, so the content can come only from
    // the default name, and that yields no controller.
    auto bare = std::make_shared<SliderViewController>();
    window->setRootViewController(bare);
    driver->advance(0.5);
    EXPECT_FALSE(bare->MainVC());
    EXPECT_TRUE(bare->controllersDict().empty());
    EXPECT_TRUE(bare->mainContentView()->subviews().empty());
    bare->showLeftViewController();  // no side controllers: nothing opens
    driver->advance(0.5);
    EXPECT_FALSE(bare->isShowingLeft());
    EXPECT_EQ(SliderViewController::sharedSliderController(), SliderViewController::sharedSliderController());
}

TEST_F(SideBarTest, CloseTapIgnoresTouchesOnTableRows) {
    Show();
    auto cell = std::make_shared<kit::TableViewCell>();
    cell->setFrame(kit::Rect(0, 100, 320, 44));
    slider->MainVC()->view()->addSubview(cell);
    slider->showLeftViewController();
    driver->advance(0.45);
    // The touch lands on the cell's content view, a child of the row and not the row itself, and
    // must still be refused. The delegate method is asked directly, so the answer does not depend
    // on how a tap would be delivered.
    kit::Touch onRow(window, cell->contentView(), {10, 10});
    kit::Touch elsewhere(window, slider->mainContentView(), {10, 10});
    EXPECT_FALSE(slider->gestureRecognizerShouldReceiveTouch(*slider->tapGestureRec(), onRow));
    EXPECT_TRUE(slider->gestureRecognizerShouldReceiveTouch(*slider->tapGestureRec(), elsewhere));
}

}  // namespace
