// The navigation controller: its stack's edges, screens leaving it, the content under its bars.
#include "tests/platform/kit/ui/ControllerTest.h"

namespace kit {
namespace {

using namespace controllertest;

// Calls that cannot be carried out are refused through their result, a null, an empty list or
// false, and leave the stack alone. The comparison with the two expected screens after them proves
// that none had a side effect.
TEST_F(ControllerTest, StackEdges) {
    buildShell();
    auto b = probe("B");
    EXPECT_EQ(nav1->popViewController(true), nullptr) << "the root stays";
    EXPECT_TRUE(nav1->popToRootViewController(false).empty());
    ASSERT_TRUE(nav1->pushViewController(b, false));
    settle();
    EXPECT_FALSE(nav1->pushViewController(b, false)) << "already in the stack";
    EXPECT_FALSE(nav1->pushViewController(c, false)) << "belongs to another stack";
    EXPECT_FALSE(nav1->pushViewController(nullptr, false));
    auto stranger = probe("S");
    EXPECT_TRUE(nav1->popToViewController(stranger.get(), false).empty());
    EXPECT_EQ(nav1->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a, b}));
    EXPECT_EQ(nav1->topViewController(), b);
    EXPECT_EQ(driver->topViewController(), b);
    // The driver's typed view of it: the controller as what it is, nothing as what it is not.
    EXPECT_EQ(driver->top<Probe>(), b);
    EXPECT_EQ(driver->top<TabBarController>(), nullptr);
    EXPECT_EQ(nav1->popViewController(false), b);
    settle();
    // The local pointer keeps the popped screen alive, so its links can still be read once the
    // stack has let go of it. Both the link to the controller and the view's place in a superview
    // must be gone.
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(b->view()->superviewPtr(), nullptr);
    EXPECT_EQ(nav1->topViewController(), a);
}

// Each case puts a screen on show and states the links it should have. A hook on the screen
// compares them in both disappear calls, and a last check compares what remains once the
// transition has settled.
TEST_F(ControllerTest, ALeavingScreenReachesItsContainersUntilTheTransitionEnds) {
    // What a leaving screen sees of its containers, in viewWillDisappear and viewDidDisappear.
    struct Links {
        // These pointers own what they point to. In the dismissal case the expected links
        // therefore keep the presented stack alive after it is dismissed, so the screen's link to
        // it can still be compared.
        std::shared_ptr<ViewController> parent, navigation, tabs, presenting;
        bool operator==(const Links&) const = default;
    };
    struct Case {
        const char* name;
        // Makes the leaving screen (its links are recorded), shown; returns the links it must keep.
        std::function<Links(ControllerTest&, std::shared_ptr<Probe>&)> before;
        std::function<void(ControllerTest&)> act;
        std::function<Links(const Links& during)> after;  // once the transition ended
    };
    auto gone = [](const Links&) { return Links{}; };
    // Shared by two cases: it pushes a screen without animation and hands it back through the
    // reference. The parent and the navigation controller are the same object here, hence the
    // repeated entry.
    auto pushed = [](ControllerTest& t, std::shared_ptr<Probe>& leaving) {
        leaving = t.probe("B");
        t.nav1->pushViewController(leaving, false);
        t.settle();
        return Links{t.nav1, t.nav1, t.tabs, nullptr};
    };
    const std::vector<Case> cases = {
        {"back button", pushed, [](ControllerTest& t) { EXPECT_TRUE(t.driver->tapBackButton()); }, gone},
        {"pop to root past two",
         [pushed](ControllerTest& t, std::shared_ptr<Probe>& leaving) {
             // This screen only fills the middle of the stack. The one pushed above it is watched,
             // as it is the one on show when the pop to the root begins.
             std::shared_ptr<Probe> b;
             pushed(t, b);
             leaving = t.probe("D");
             t.nav1->pushViewController(leaving, false);
             t.settle();
             return Links{t.nav1, t.nav1, t.tabs, nullptr};
         },
         [](ControllerTest& t) { t.nav1->popToRootViewController(true); }, gone},
        {"dismiss of a presented stack",
         [](ControllerTest& t, std::shared_ptr<Probe>& leaving) {
             leaving = t.probe("P");
             auto stack = std::make_shared<NavigationController>(leaving);
             t.a->presentViewController(stack, false);
             t.settle();
             // The request to present went to a screen inside the tabs, yet the presenting link is
             // expected to name the tab controller. The tabs link is empty because the presented
             // stack is not one of the tabs.
             return Links{stack, stack, nullptr, t.tabs};
         },
         [](ControllerTest& t) { t.a->dismissViewController(true); },
         [](const Links& l) { return Links{l.parent, l.navigation, nullptr, nullptr}; }},
        {"its tab removed",
         [](ControllerTest& t, std::shared_ptr<Probe>& leaving) {
             leaving = t.a;
             return Links{t.nav1, t.nav1, t.tabs, nullptr};
         },
         [](ControllerTest& t) { t.tabs->setViewControllers({t.nav2}); },
         // Its stack left the tabs; it stays in its stack.
         [](const Links& l) { return Links{l.parent, l.navigation, nullptr, nullptr}; }},
        {"tab switch",
         [](ControllerTest& t, std::shared_ptr<Probe>& leaving) {
             leaving = t.a;
             return Links{t.nav1, t.nav1, t.tabs, nullptr};
         },
         [](ControllerTest& t) { EXPECT_TRUE(t.driver->tapTab(1)); }, [](const Links& l) { return l; }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SetUp();
        buildShell();
        std::shared_ptr<Probe> leaving;
        const Links expected = tc.before(*this, leaving);
        std::vector<std::string> seen;
        // A raw pointer is captured because the hook is stored on the screen itself; an owning
        // copy would make the screen keep itself alive.
        Probe* raw = leaving.get();
        leaving->onDisappear = [&, raw](Probe&, const std::string& when) {
            const Links got{raw->parentViewController(), raw->navigationController(), raw->tabBarController(),
                            raw->presentingViewController()};
            seen.push_back(when);
            EXPECT_TRUE(got == expected) << "links lost in " << when << "Disappear";
        };
        tc.act(*this);
        settle();
        // Without this check a hook that never ran would pass unnoticed. It also fixes the order
        // and allows each call just once.
        EXPECT_EQ(seen, (std::vector<std::string>{"will", "did"}));
        const Links now{leaving->parentViewController(), leaving->navigationController(),
                        leaving->tabBarController(), leaving->presentingViewController()};
        EXPECT_TRUE(now == tc.after(expected)) << "links after the transition";
        // The hook refers to locals of this pass, so it must be gone before they are, and before
        // TearDown can make the screen disappear again.
        leaving->onDisappear = nullptr;
        TearDown();
    }
}

TEST_F(ControllerTest, APoppedScreenHearsItLeftTheStackAfterItDisappeared) {
    buildShell();
    auto b = probe("B");
    // Leaving the parent is logged only on request, which lets other tests compare a pop's events
    // without a "leftParent" entry.
    b->logLeaving = true;
    nav1->pushViewController(b, false);
    settle();
    log->clear();
    nav1->popViewController(true);
    EXPECT_EQ(nav1->topViewController(), a) << "the stack changes at once";
    settle();
    EXPECT_EQ(*log, (Events{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "B.leftParent"}));
    // Pushed again at once, during its own pop: the pop ends first and the push is taken.
    ASSERT_TRUE(nav1->pushViewController(b, false));
    nav1->popViewController(true);
    EXPECT_TRUE(nav1->pushViewController(b, true));
    settle();
    // The end of the interrupted pop must not clear the link that the new push has set.
    EXPECT_EQ(b->navigationController(), nav1);
    EXPECT_EQ(nav1->topViewController(), b);
}

TEST_F(ControllerTest, ContentAvoidsOpaqueBarsAndExtendsUnderTranslucentOnes) {
    buildShell();
    struct Case {
        const char* name;
        unsigned edges;      // the screen's
        unsigned navEdges;   // the stack's
        bool barImages;
        Rect frame;
    };
    // Heights come from a window of 320 by 568 with 64 points of bar above and 49 below: 568 - 64
    // - 49 = 455 between both. In the last row only the stack holds back, so the content still
    // starts at 0 and ends above the tab bar, 519 high.
    const std::vector<Case> cases = {
        {"under translucent bars", RectEdge::All, RectEdge::All, false, Rect(0, 0, 320, 568)},
        {"edges none", RectEdge::None, RectEdge::All, false, Rect(0, 64, 320, 568 - 64 - 49)},
        {"opaque bars", RectEdge::All, RectEdge::All, true, Rect(0, 64, 320, 568 - 64 - 49)},
        {"a stack that keeps off the bottom", RectEdge::All, RectEdge::None, false, Rect(0, 0, 320, 568 - 49)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // One shell serves all the rows, so the bar images of the third must be cleared or the
        // fourth would find opaque bars.
        Appearance::reset();
        // A background image is what makes the bars opaque here: the edges are the same as in the
        // first row, yet the content keeps clear of both bars.
        if (tc.barImages) {
            Appearance::set("NavigationBar", AppearanceKey::BackgroundImage, Image::create(320, 64));
            Appearance::set("TabBar", AppearanceKey::BackgroundImage, Image::create(320, 49));
        }
        a->setEdgesForExtendedLayout(tc.edges);
        nav1->setEdgesForExtendedLayout(tc.navEdges);
        window->layoutIfNeeded();
        EXPECT_EQ(a->view()->frame(), tc.frame);
    }
}

TEST_F(ControllerTest, HidesBottomBarWhenPushed) {
    buildShell();
    auto tabBar = tabs->tabBar();
    EXPECT_TRUE(driver->isVisible(*tabBar));
    auto plain = probe("B");
    nav1->pushViewController(plain, false);
    settle();
    EXPECT_TRUE(driver->isVisible(*tabBar));
    auto hiding = probe("H");
    hiding->setHidesBottomBarWhenPushed(true);
    nav1->pushViewController(hiding, true);
    // Checked before settling: the tab bar goes as the animated push begins, not when it ends.
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_FALSE(driver->isVisible(*tabBar));
    settle();
    window->layoutIfNeeded();
    EXPECT_EQ(hiding->view()->frame().maxY(), 568) << "content takes the bar's place";
    // A screen pushed above one that hides keeps it hidden.
    nav1->pushViewController(probe("D"), false);
    settle();
    EXPECT_FALSE(driver->isVisible(*tabBar));
    // This pop drops two screens at once, the hiding one and the one above it. None of those left
    // asks for a hidden bar, so it returns.
    nav1->popToViewController(plain.get(), true);
    settle();
    EXPECT_TRUE(driver->isVisible(*tabBar));
}

}  // namespace
}  // namespace kit
