/*
 * Drives view controllers, stacks, tabs and bars through real windows and checks what they tell
 * the screens and what ends up on screen. Recording screens write their callbacks into one shared
 * log, and a fixture builds a standard shell of two stacks under a tab bar controller. A test
 * acts, compares what was logged inside the call, then lets the transition run out and compares
 * the rest, so the order of clear, act, settle and compare matters. Table tests rebuild the
 * fixture for a case when its state must not leak into the next; others run their cases in
 * sequence on one shell.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/graphics/ImageContext.h"
#include "platform/kit/ui/Appearance.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/ViewController.h"
#include "UiTest.h"

namespace kit {
namespace {

using Events = std::vector<std::string>;

// A screen that writes down every callback it hears.
class Probe : public ViewController {
public:
    Probe(std::string name, std::shared_ptr<Events> log) : name_(std::move(name)), log_(std::move(log)) {}
    // Logs before running the hook, so whatever the hook sets off, such as presenting another
    // screen, lands after ".load" in the log.
    void viewDidLoad() override {
        log_->push_back(name_ + ".load");
        if (onLoad) onLoad(*this);
    }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    // The hook runs inside the callback, so a test can read the screen's links to its containers
    // at that very moment; "will" and "did" tell it which of the two phases is running.
    void viewWillDisappear(bool) override {
        log_->push_back(name_ + ".willDisappear");
        if (onDisappear) onDisappear(*this, "will");
    }
    void viewDidDisappear(bool) override {
        log_->push_back(name_ + ".didDisappear");
        if (onDisappear) onDisappear(*this, "did");
    }
    // Joining a parent is not logged, and leaving one is logged only where a test sets logLeaving.
    // Otherwise an extra ".leftParent" would turn up in the exact sequences that the pop tests
    // compare.
    void didMoveToParentViewController(ViewController* parent) override {
        if (!parent && logLeaving) log_->push_back(name_ + ".leftParent");
    }
    // Does not call the base class, so a touch that reaches a probe stops there and screens
    // further up the responder chain log nothing for it.
    void touchesBegan(const Touches&) override { log_->push_back(name_ + ".touch"); }
    void routerEvent(const std::string& name, const RouterUserInfo& info) override {
        log_->push_back(name_ + ".router:" + name);
        // Handing the event to the base class is left to the override: without this call the probe
        // would swallow it instead of using the inherited handling.
        ViewController::routerEvent(name, info);
    }
    StatusBarStyle preferredStatusBarStyle() const override { return style; }
    bool prefersStatusBarHidden() const override { return hideStatusBar; }
    bool shouldAutorotate() const override { return rotates; }
    unsigned supportedInterfaceOrientations() const override { return orientations; }

    std::function<void(Probe&)> onLoad;
    std::function<void(Probe&, const std::string& when)> onDisappear;
    bool logLeaving = false;
    StatusBarStyle style = StatusBarStyle::Default;
    bool hideStatusBar = false;
    bool rotates = true;
    unsigned orientations = InterfaceOrientationMask::AllButUpsideDown;

private:
    std::string name_;
    // Shared by the probes a test makes, so the entries of different screens form one sequence and
    // their relative order can be compared.
    std::shared_ptr<Events> log_;
};

// A stack class of the application's own, for styles set only inside it.
class ShellNavigationController : public NavigationController {
public:
    using NavigationController::NavigationController;
    // Overrides the style but not whether the bar is hidden, so the two answers can come from
    // different controllers. The class name also matters: an appearance setting names this class
    // as its container by that string.
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }
};

// Holds the shell and the log for the tests. Its members are public because the table cases are
// lambdas that reach them through a ControllerTest reference, which access rules would forbid for
// protected members. Table tests call SetUp and TearDown themselves around a case, on top of the
// framework's own calls, so both must bear being run twice in a row.
class ControllerTest : public UiTest {
public:
    void SetUp() override {
        UiTest::SetUp();
        // Appearance settings and the rotation flag are static, so they would carry over from an
        // earlier test or case unless they are put back here.
        Appearance::reset();
        NavigationController::setDefersRotationToTopController(false);
        // A fresh log, not a cleared one: a probe left from an earlier case still holds the old
        // log and cannot write into the new one.
        log = std::make_shared<Events>();
    }
    void TearDown() override {
        Appearance::reset();
        UiTest::TearDown();
    }
    // Binds the probe to the log of the moment, so it has to be called after SetUp; a probe made
    // before would write to a log that the test no longer reads.
    std::shared_ptr<Probe> probe(const std::string& name) { return std::make_shared<Probe>(name, log); }

    // Window -> tab bar controller -> [stack of A, stack of C]; on screen.
    void buildShell() {
        // After this, A has appeared and its view is loaded, while C has not loaded its view yet.
        // Tests that count load events depend on that, for instance "C.load" at the first switch
        // to the second tab.
        a = probe("A");
        c = probe("C");
        a->setTitle("设备");
        c->setTitle("聊天");
        nav1 = std::make_shared<NavigationController>(a);
        nav2 = std::make_shared<NavigationController>(c);
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({nav1, nav2});
        window->setRootViewController(tabs);
        driver->pump();
    }
    // Ends whatever transition runs now.
    void settle() { driver->advance(ViewController::kTransitionDuration); }

    using UiTest::driver;
    // The fixture's own references keep the shell's controllers alive when a test takes one out,
    // such as a stack removed from the tabs, so its links can still be read afterwards.
    std::shared_ptr<Events> log;
    std::shared_ptr<Probe> a, c;
    std::shared_ptr<NavigationController> nav1, nav2;
    std::shared_ptr<TabBarController> tabs;
};

TEST_F(ControllerTest, ViewLoadsOnFirstAccessOnce) {
    auto p = probe("P");
    // Asking whether the view is loaded must not load it, which the empty log on the next line
    // confirms. Only view() triggers the load.
    EXPECT_FALSE(p->isViewLoaded());
    EXPECT_TRUE(log->empty());
    auto v = p->view();
    EXPECT_TRUE(p->isViewLoaded());
    // The second access has to hand out the same view without another load; the log still holds a
    // single "P.load".
    EXPECT_EQ(p->view(), v);
    EXPECT_EQ(*log, Events{"P.load"});
    EXPECT_EQ(v->frame(), Screen::main().bounds());
}

// Pins the split of callbacks between the call and the end of the transition. In a push, the new
// view loads first, then the old screen hears "will disappear", then the new one "will appear";
// the "did" pair follows later in the same order.
TEST_F(ControllerTest, AppearanceOrderPerTransition) {
    struct Case {
        const char* name;
        // Turns on the check that the transition is still running after one pump. It is false for
        // calls that finish sooner or start no visible transition, where that check has nothing to
        // hold on to.
        bool animated;
        std::function<void(ControllerTest&)> before;  // not recorded
        std::function<void(ControllerTest&)> act;
        // A tab switch puts its four appearance callbacks here, since it is over when the call
        // returns, and leaves the other list empty. Switching tabs under a presented screen loads
        // C but makes nobody appear or disappear, as both stacks are covered.
        Events atOnce;  // heard inside the call
        Events after;   // heard when the transition ends
    };
    // Settles inside the preparation so that its own "did" callbacks are already in the log when
    // the test clears it; otherwise they would be counted as part of the action.
    auto pushB = [](ControllerTest& t) { t.nav1->pushViewController(t.probe("B"), false); t.settle(); };
    auto presentP = [](ControllerTest& t) { t.a->presentViewController(t.probe("P"), false); t.settle(); };
    const std::vector<Case> cases = {
        {"push", true, nullptr, [](ControllerTest& t) { t.nav1->pushViewController(t.probe("B"), true); },
         {"B.load", "A.willDisappear", "B.willAppear"}, {"A.didDisappear", "B.didAppear"}},
        {"push unanimated", false, nullptr, [](ControllerTest& t) { t.nav1->pushViewController(t.probe("B"), false); },
         {"B.load", "A.willDisappear", "B.willAppear"}, {"A.didDisappear", "B.didAppear"}},
        {"pop", true, pushB, [](ControllerTest& t) { t.nav1->popViewController(true); },
         {"B.willDisappear", "A.willAppear"}, {"B.didDisappear", "A.didAppear"}},
        {"pop to root past two", true,
         [pushB](ControllerTest& t) {
             // Leaves A, B and D on the stack. Going back to the root removes two screens, yet
             // only D and A hear about it, because B already went off screen when D covered it.
             pushB(t);
             t.nav1->pushViewController(t.probe("D"), false);
             t.settle();
         },
         [](ControllerTest& t) { EXPECT_EQ(t.nav1->popToRootViewController(true).size(), 2u); },
         {"D.willDisappear", "A.willAppear"}, {"D.didDisappear", "A.didAppear"}},
        {"present", true, nullptr, [](ControllerTest& t) { t.a->presentViewController(t.probe("P"), true); },
         {"P.load", "A.willDisappear", "P.willAppear"}, {"A.didDisappear", "P.didAppear"}},
        {"dismiss", true, presentP, [](ControllerTest& t) { t.a->dismissViewController(true); },
         {"P.willDisappear", "A.willAppear"}, {"P.didDisappear", "A.didAppear"}},
        {"dismiss from the presented one", false, presentP,
         [](ControllerTest& t) { t.a->presentedViewController()->dismissViewController(false); },
         {"P.willDisappear", "A.willAppear"}, {"P.didDisappear", "A.didAppear"}},
        {"tab switch", false, nullptr, [](ControllerTest& t) { EXPECT_TRUE(t.tabs->setSelectedIndex(1)); },
         {"C.load", "A.willDisappear", "C.willAppear", "A.didDisappear", "C.didAppear"}, {}},
        {"push on a tab not shown", false, nullptr,
         [](ControllerTest& t) { t.nav2->pushViewController(t.probe("B"), true); }, {}, {}},
        {"tab switch under a presented screen", false, presentP,
         [](ControllerTest& t) { EXPECT_TRUE(t.tabs->setSelectedIndex(1)); }, {"C.load"}, {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Builds a new window, shell and log for the case, since the actions leave screens pushed,
        // presented or on another tab.
        SetUp();
        buildShell();
        ASSERT_TRUE(a->isVisible());
        if (tc.before) tc.before(*this);
        log->clear();
        tc.act(*this);
        EXPECT_EQ(*log, tc.atOnce);
        log->clear();
        if (tc.animated) {
            // One pump without letting the duration pass must not bring the "did" callbacks; they
            // belong to the settle below.
            driver->pump();
            EXPECT_TRUE(log->empty()) << "an animated transition ended before its duration";
        }
        settle();
        EXPECT_EQ(*log, tc.after);
        TearDown();
    }
}

TEST_F(ControllerTest, FirstShowOfTheWindowRootAppearsOnce) {
    buildShell();
    EXPECT_EQ(*log, (Events{"A.load", "A.willAppear", "A.didAppear"}));
    EXPECT_TRUE(a->isVisible());
    // Only the selected tab loads its view. C stays unloaded until something shows it.
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(a->view()->window(), window.get());
    EXPECT_EQ(a->navigationController(), nav1);
    EXPECT_EQ(a->tabBarController(), tabs);
    // The search for a stack goes from a screen up through its parents, so the tab controller does
    // not find the stacks it holds itself.
    EXPECT_EQ(tabs->navigationController(), nullptr);
}

TEST_F(ControllerTest, CompletionsRunAfterTheTransition) {
    buildShell();
    // Both rounds run on the same shell, so the second one also shows that a finished dismissal
    // leaves the presenter ready to present again.
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        auto p = probe("P");
        int presented = 0, dismissed = 0;
        ASSERT_TRUE(a->presentViewController(p, animated, [&] {
            ++presented;
            // The state the completion sees is the finished one.
            EXPECT_FALSE(p->isBeingPresented());
            EXPECT_TRUE(p->isVisible());
        }));
        // Zero here also when not animated: the completion does not run inside the call, so a
        // caller cannot count on its effects on the next line.
        EXPECT_EQ(presented, 0);
        EXPECT_TRUE(p->isBeingPresented());
        // A and the tab controller both name P, although the tab controller is the one that
        // presents. A screen deep inside containers can therefore ask itself what covers it.
        EXPECT_EQ(a->presentedViewController(), p);
        EXPECT_EQ(tabs->presentedViewController(), p);
        // Full screen: the presenter is the outermost controller.
        EXPECT_EQ(p->presentingViewController(), tabs);
        settle();
        EXPECT_EQ(presented, 1);
        EXPECT_FALSE(p->isBeingPresented());
        // The covered shell's view is taken out of the window once the presentation has ended, and
        // the dismissal puts it back, which is checked further down.
        EXPECT_EQ(tabs->view()->window(), nullptr);
        EXPECT_EQ(p->view()->window(), window.get());

        ASSERT_TRUE(p->dismissViewController(animated, [&] { ++dismissed; }));
        EXPECT_EQ(dismissed, 0);
        EXPECT_TRUE(p->isBeingDismissed());
        // While the dismissal runs the link to P still stands; it is cleared by the end of the
        // transition, together with P's own link to its presenter.
        EXPECT_EQ(a->presentedViewController(), p);
        settle();
        EXPECT_EQ(dismissed, 1);
        EXPECT_FALSE(p->isBeingDismissed());
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_EQ(p->presentingViewController(), nullptr);
        EXPECT_EQ(p->view()->window(), nullptr);
        EXPECT_EQ(tabs->view()->window(), window.get());
        // Still one: the completion given to the presentation must not run a second time when the
        // screen goes away.
        EXPECT_EQ(presented, 1);
    }
}

TEST_F(ControllerTest, DismissDuringThePresentationFinishesItFirst) {
    buildShell();
    auto p = probe("P");
    std::vector<std::string> order;
    a->presentViewController(p, true, [&] { order.push_back("presented"); });
    ASSERT_TRUE(p->isBeingPresented());
    // The dismissal is accepted while P is still on its way in. The order list then shows that the
    // presentation's completion was not dropped, but ran before the one of the dismissal.
    EXPECT_TRUE(a->dismissViewController(false, [&] { order.push_back("dismissed"); }));
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"presented", "dismissed"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(p->isVisible());
}

TEST_F(ControllerTest, RefusedPresentationsChangeNothing) {
    using Done = std::function<void()>;
    struct Case {
        const char* name;
        // Gets the completion to pass on and returns what presentViewController answered, so one
        // loop can check both the refusal and that the completion stayed unused.
        std::function<bool(ControllerTest&, Done)> act;
    };
    const std::vector<Case> cases = {
        {"a second screen over one already up",
         [](ControllerTest& t, Done done) { return t.a->presentViewController(t.probe("Q"), true, done); }},
        {"from the other tab while the first presents",
         [](ControllerTest& t, Done done) { return t.c->presentViewController(t.probe("Q"), false, done); }},
        {"the presented screen again",
         [](ControllerTest& t, Done done) {
             return t.a->presentViewController(t.a->presentedViewController(), false, done);
         }},
        {"a screen that is inside a stack",
         [](ControllerTest& t, Done done) { return t.a->presentViewController(t.c, false, done); }},
        {"nothing", [](ControllerTest& t, Done done) { return t.a->presentViewController(nullptr, false, done); }},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SetUp();
        buildShell();
        auto p = probe("P");
        // P is up, presented through A. C sits in the other tab of the same tab controller, the
        // outermost controller that does the presenting, so a screen put up by A also bars C.
        ASSERT_TRUE(a->presentViewController(p, true));
        settle();
        log->clear();
        bool ran = false;
        EXPECT_FALSE(tc.act(*this, [&ran] { ran = true; }));
        // Gives a wrongly queued completion or transition the time to show itself; checking
        // straight after the call would miss it.
        settle();
        EXPECT_FALSE(ran) << "a refused presentation runs no completion";
        // An empty log also means that the refused screen was not even loaded: a "Q.load" would
        // stand here otherwise.
        EXPECT_TRUE(log->empty());
        EXPECT_EQ(a->presentedViewController(), p);
        EXPECT_EQ(window->topPresentedViewController(), p);
        EXPECT_TRUE(p->isVisible());
        // The way back still works.
        EXPECT_TRUE(p->dismissViewController(false));
        settle();
        EXPECT_TRUE(a->isVisible());
        TearDown();
    }
}

TEST_F(ControllerTest, PresentingFromViewDidLoadWaitsForTheWindow) {
    // The first tab's root presents its log-in screen while its view first loads.
    auto login = probe("P");
    int presented = 0;
    // Builds the shell by hand instead of through buildShell, because the hook must be in place
    // before the view loads and buildShell loads A's view at once.
    a = probe("A");
    a->onLoad = [&](Probe& self) {
        // Accepted although A's view is still loading and the screen is not up yet. The request is
        // kept, and the log-in screen already counts as being presented while it waits.
        EXPECT_TRUE(self.presentViewController(login, false, [&] { ++presented; }));
        EXPECT_TRUE(login->isBeingPresented());
    };
    nav1 = std::make_shared<NavigationController>(a);
    tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav1, std::make_shared<NavigationController>(probe("C"))});
    window->setRootViewController(tabs);
    EXPECT_EQ(presented, 0);
    settle();
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(window->topPresentedViewController(), login);
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(driver->topViewController(), login);
    // A gets its complete appearance first and only then P loads and covers it. Starting the
    // presentation inside the load would mix the two sequences.
    EXPECT_EQ(*log, (Events{"A.load", "A.willAppear", "A.didAppear", "P.load", "A.willDisappear", "P.willAppear",
                            "A.didDisappear", "P.didAppear"}));
}

TEST_F(ControllerTest, PresentingFromAViewPlacedByHand) {
    auto holder = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(holder);
    auto lone = probe("L");
    // The controller has no parent and is not the window's root; only its view is in the window.
    // Presenting has to find the window through that view.
    holder->addSubview(lone->view());
    auto p = probe("P");
    int done = 0;
    ASSERT_TRUE(lone->presentViewController(p, false, [&] { ++done; }));
    settle();
    EXPECT_EQ(done, 1);
    // The presented view goes directly into the window, not into the holder. Unlike the shell's
    // view, the presenter's view is not taken out, so dismissing has nothing to put back.
    EXPECT_EQ(p->view()->superviewPtr(), window.get());
    EXPECT_EQ(lone->view()->superviewPtr(), holder.get()) << "left where it was, covered";
    ASSERT_TRUE(p->dismissViewController(false, [&] { ++done; }));
    settle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(p->view()->window(), nullptr);
    EXPECT_EQ(lone->view()->superviewPtr(), holder.get());
}

TEST_F(ControllerTest, PresentedScreenPresentingFromViewDidLoadShowsAfterIt) {
    buildShell();
    auto splash = probe("S");
    auto form = probe("F");
    // Runs while the splash is itself being presented, so the form has to wait until the splash is
    // up. The single settle below is enough for both, and the form ends on top.
    splash->onLoad = [&](Probe& self) { EXPECT_TRUE(self.presentViewController(form, false)); };
    ASSERT_TRUE(a->presentViewController(splash, true));
    settle();
    EXPECT_EQ(window->topPresentedViewController(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->presentingViewController(), splash);
}

TEST_F(ControllerTest, WaitingPresentationCanBeDismissedBeforeItShows) {
    auto lone = probe("L");
    auto p = probe("P");
    // The presenter's view is in no window, so the presentation is accepted but cannot start. It
    // still takes the one place for a presented screen, and a second request is refused.
    ASSERT_TRUE(lone->presentViewController(p, false));
    EXPECT_TRUE(p->isBeingPresented());
    EXPECT_FALSE(lone->presentViewController(probe("Q"), false)) << "one at a time, also while waiting";
    int dismissed = 0;
    // Cancels the waiting presentation. The completion is still owed, but it arrives with the next
    // pump and not inside the call.
    ASSERT_TRUE(lone->dismissViewController(false, [&] { ++dismissed; }));
    EXPECT_EQ(dismissed, 0);
    driver->pump();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(lone->presentedViewController(), nullptr);
    EXPECT_FALSE(p->isBeingPresented());
    // P was never shown, so its view must not have been built just to be thrown away.
    EXPECT_FALSE(p->isViewLoaded());
    EXPECT_FALSE(lone->dismissViewController(false)) << "nothing left to dismiss";
    // Shown later, it presents nothing.
    window->setRootViewController(lone);
    settle();
    EXPECT_EQ(window->topPresentedViewController(), lone);
}

TEST_F(ControllerTest, PresentedScreenCanPresentAndDismissingTheBaseDismissesAll) {
    buildShell();
    auto p = probe("P"), q = probe("Q");
    ASSERT_TRUE(a->presentViewController(p, false));
    settle();
    ASSERT_TRUE(p->presentViewController(q, false));
    settle();
    EXPECT_EQ(window->topPresentedViewController(), q);
    EXPECT_EQ(driver->topViewController(), q);
    log->clear();
    int done = 0;
    // Asked of A, the base, so the whole chain of P and Q goes in one transition with one
    // completion. Only Q, which was visible, and A, which comes back, take part in the callbacks.
    ASSERT_TRUE(a->dismissViewController(true, [&] { ++done; }));
    settle();
    EXPECT_EQ(done, 1);
    // P went off screen when Q covered it: it hears nothing now.
    EXPECT_EQ(*log, (Events{"Q.willDisappear", "A.willAppear", "Q.didDisappear", "A.didAppear"}));
    // With nothing presented, the window names its root controller as the top one, not a null
    // pointer.
    EXPECT_EQ(window->topPresentedViewController(), tabs);
    EXPECT_EQ(q->view()->window(), nullptr);
    EXPECT_EQ(p->view()->window(), nullptr);
}

TEST_F(ControllerTest, ChildControllersFollowTheirParent) {
    buildShell();
    auto parent = probe("M");
    auto shown = probe("K");
    auto apart = probe("X");
    // Taking in a child takes these three steps: add the controller, put its view into the
    // parent's view, then tell the child it has moved. The middle step loads both views here, so
    // no load events appear in the later log.
    parent->addChildViewController(shown);
    parent->view()->addSubview(shown->view());
    shown->didMoveToParentViewController(parent.get());
    parent->addChildViewController(apart);  // its view is not in the parent's
    EXPECT_EQ(shown->parentViewController(), parent);
    EXPECT_EQ(parent->childViewControllers().size(), 2u);
    log->clear();
    nav1->pushViewController(parent, false);
    settle();
    // The child hears each phase right after its parent. X logs nothing, because its view is not
    // inside the parent's view and being a child alone is not enough to appear.
    EXPECT_EQ(*log, (Events{"A.willDisappear", "M.willAppear", "K.willAppear", "A.didDisappear", "M.didAppear",
                            "K.didAppear"}));
    EXPECT_EQ(shown->navigationController(), nav1);
    EXPECT_EQ(shown->tabBarController(), tabs);
    // A child may not take in its own ancestor.
    shown->addChildViewController(parent);
    // Had the refused call gone through, the parent would now be the child of its own child, and
    // walks up the parents, such as the search for the stack, would run in a circle.
    EXPECT_EQ(parent->parentViewController(), nav1);
    apart->removeFromParentViewController();
    EXPECT_EQ(apart->parentViewController(), nullptr);
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    log->clear();
    nav1->popViewController(false);
    settle();
    EXPECT_EQ(*log, (Events{"M.willDisappear", "K.willDisappear", "A.willAppear", "M.didDisappear", "K.didDisappear",
                            "A.didAppear"}));
}

TEST_F(ControllerTest, StackEdges) {
    buildShell();
    auto b = probe("B");
    EXPECT_EQ(nav1->popViewController(true), nullptr) << "the root stays";
    EXPECT_TRUE(nav1->popToRootViewController(false).empty());
    ASSERT_TRUE(nav1->pushViewController(b, false));
    settle();
    EXPECT_FALSE(nav1->pushViewController(b, false)) << "already in the stack";
    // C is the root of the second stack. A controller has one parent at a time, so it must leave
    // its stack before another can take it.
    EXPECT_FALSE(nav1->pushViewController(c, false)) << "belongs to another stack";
    EXPECT_FALSE(nav1->pushViewController(nullptr, false));
    auto stranger = probe("S");
    // Popping to a screen that is not in the stack removes nothing; the lines below check that A
    // and B are both still there.
    EXPECT_TRUE(nav1->popToViewController(stranger.get(), false).empty());
    EXPECT_EQ(nav1->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a, b}));
    EXPECT_EQ(nav1->topViewController(), b);
    EXPECT_EQ(driver->topViewController(), b);
    EXPECT_EQ(nav1->popViewController(false), b);
    settle();
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(b->view()->superviewPtr(), nullptr);
    EXPECT_EQ(nav1->topViewController(), a);
}

TEST_F(ControllerTest, ALeavingScreenReachesItsContainersUntilTheTransitionEnds) {
    // What a leaving screen sees of its containers, in viewWillDisappear and viewDidDisappear.
    struct Links {
        // Shared pointers, so the recorded containers stay alive after they have been dismissed or
        // removed, and the comparison goes by identity, not by content.
        std::shared_ptr<ViewController> parent, navigation, tabs, presenting;
        bool operator==(const Links&) const = default;
    };
    struct Case {
        const char* name;
        // Makes the leaving screen (its links are recorded), shown; returns the links it must keep.
        std::function<Links(ControllerTest&, std::shared_ptr<Probe>&)> before;
        std::function<void(ControllerTest&)> act;
        // Computes the final links from the earlier ones: a popped screen loses them all, a screen
        // whose stack was dismissed keeps parent and stack, and a tab switch changes nothing.
        std::function<Links(const Links& during)> after;  // once the transition ended
    };
    auto gone = [](const Links&) { return Links{}; };
    auto pushed = [](ControllerTest& t, std::shared_ptr<Probe>& leaving) {
        leaving = t.probe("B");
        t.nav1->pushViewController(leaving, false);
        t.settle();
        // Parent and navigation are the same object here, as the stack is the direct parent. No
        // presenter is expected, because the shell is the window's root.
        return Links{t.nav1, t.nav1, t.tabs, nullptr};
    };
    const std::vector<Case> cases = {
        {"back button", pushed, [](ControllerTest& t) { EXPECT_TRUE(t.driver->tapBackButton()); }, gone},
        {"pop to root past two",
         [pushed](ControllerTest& t, std::shared_ptr<Probe>& leaving) {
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
             // The screen is presented inside its own stack, so it finds its presenter through
             // that stack, and it has no tab controller because the presented stack is not one of
             // the tabs.
             auto stack = std::make_shared<NavigationController>(leaving);
             t.a->presentViewController(stack, false);
             t.settle();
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
        // The hook is stored in the probe, so it holds a plain pointer: a shared pointer copied
        // into it would make the probe own itself and keep it from ever being freed.
        Probe* raw = leaving.get();
        leaving->onDisappear = [&, raw](Probe&, const std::string& when) {
            const Links got{raw->parentViewController(), raw->navigationController(), raw->tabBarController(),
                            raw->presentingViewController()};
            seen.push_back(when);
            EXPECT_TRUE(got == expected) << "links lost in " << when << "Disappear";
        };
        tc.act(*this);
        settle();
        // The links are compared inside the hook, so a hook that never ran would let the test
        // pass; this line makes sure both phases were seen, once and in order.
        EXPECT_EQ(seen, (std::vector<std::string>{"will", "did"}));
        const Links now{leaving->parentViewController(), leaving->navigationController(),
                        leaving->tabBarController(), leaving->presentingViewController()};
        EXPECT_TRUE(now == tc.after(expected)) << "links after the transition";
        // The hook refers to locals of this round. In the tab cases the probe is the fixture's own
        // A, which outlives them, so the hook is removed before the teardown can set off another
        // callback.
        leaving->onDisappear = nullptr;
        TearDown();
    }
}

TEST_F(ControllerTest, APoppedScreenHearsItLeftTheStackAfterItDisappeared) {
    buildShell();
    auto b = probe("B");
    // Switched on for this screen alone, so the log shows when its parent link is cut: last, after
    // the "did" callbacks of both screens.
    b->logLeaving = true;
    nav1->pushViewController(b, false);
    settle();
    log->clear();
    nav1->popViewController(true);
    // The list of screens is already short while the leaving view is still on its way out; the two
    // are out of step until the transition ends.
    EXPECT_EQ(nav1->topViewController(), a) << "the stack changes at once";
    settle();
    EXPECT_EQ(*log, (Events{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "B.leftParent"}));
    // Pushed again at once, during its own pop: the pop ends first and the push is taken.
    ASSERT_TRUE(nav1->pushViewController(b, false));
    nav1->popViewController(true);
    EXPECT_TRUE(nav1->pushViewController(b, true));
    settle();
    // Cutting the parent link belongs to the end of the pop. If it ran after the new push, B would
    // be in the stack without knowing it.
    EXPECT_EQ(b->navigationController(), nav1);
    EXPECT_EQ(nav1->topViewController(), b);
}

TEST_F(ControllerTest, BackButtonOfTheTopItemPops) {
    buildShell();
    auto b = probe("B");
    b->setTitle("详情");
    nav1->pushViewController(b, true);
    settle();
    auto bar = nav1->navigationBar();
    ASSERT_TRUE(bar->backButton());
    // The button shows a chevron and the title of the screen below, not of the one on top.
    EXPECT_EQ(bar->backButton()->currentTitle(), "‹ 设备");
    EXPECT_EQ(bar->titleLabel()->text(), "详情");
    log->clear();
    ASSERT_TRUE(driver->tapBackButton());
    settle();
    EXPECT_EQ(nav1->topViewController(), a);
    EXPECT_EQ(*log, (Events{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(bar->backButton(), nullptr) << "the root shows no back button";
    // At the root there is no button to hit, so the driver reports false rather than tapping
    // nothing silently.
    EXPECT_FALSE(driver->tapBackButton());
    EXPECT_EQ(bar->titleLabel()->text(), "设备");
}

TEST_F(ControllerTest, BackButtonLooks) {
    struct Case {
        const char* name;
        // Prepares the lower and the upper screen after the shell is up but before the push. The
        // case that sets an appearance image therefore also shows that a bar already on screen
        // takes the new setting.
        std::function<void(ControllerTest&, ViewController& below, ViewController& top)> setup;
        bool shown;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"the item below's title", nullptr, true, "‹ 设备"},
        {"the item below's back item",
         [](ControllerTest&, ViewController& below, ViewController&) {
             below.navigationItem().setBackBarButtonItem(
                 std::make_shared<BarButtonItem>("返回", BarButtonItemStyle::Plain));
         },
         true, "‹ 返回"},
        {"an emptied title shows no text",
         [](ControllerTest&, ViewController& below, ViewController&) { below.navigationItem().setTitle(""); }, true,
         "‹ "},
        {"a left item replaces it",
         [](ControllerTest&, ViewController&, ViewController& top) {
             top.navigationItem().setLeftBarButtonItem(
                 std::make_shared<BarButtonItem>(std::make_shared<Button>(Rect(0, 0, 40, 30))));
         },
         false, ""},
        {"hidden by the item", [](ControllerTest&, ViewController&, ViewController& top) {
             top.navigationItem().setHidesBackButton(true);
         }, false, ""},
        {"the appearance's image takes the chevron's place",
         [](ControllerTest&, ViewController&, ViewController&) {
             Appearance::set("BarButtonItem", AppearanceKey::BackButtonBackgroundImage,
                             Image::create(26, 30)->resizable(EdgeInsets{0, 13, 0, 6}));
         },
         true, "设备"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SetUp();
        buildShell();
        auto b = probe("B");
        if (tc.setup) tc.setup(*this, *a, *b);
        nav1->pushViewController(b, false);
        settle();
        // The button's place and size come from layout, so it must be laid out before the driver
        // can judge whether it is visible.
        window->layoutIfNeeded();
        auto back = nav1->navigationBar()->backButton();
        EXPECT_EQ(back != nullptr, tc.shown);
        if (back) {
            EXPECT_EQ(back->currentTitle(), tc.title);
            EXPECT_TRUE(driver->isVisible(*back));
        }
        TearDown();
    }
}

TEST_F(ControllerTest, BackTitlePushedOutOfSightStaysOutOfThePicture) {
    Appearance::set("BarButtonItem", AppearanceKey::BackButtonBackgroundImage, Image::create(26, 30));
    // Moves the title 100 points up and to the left, well off a small button. An app can use this
    // to keep the arrow image and lose the text.
    Appearance::set("BarButtonItem", AppearanceKey::BackButtonTitlePositionAdjustment, Point{-100, -100});
    buildShell();
    nav1->pushViewController(probe("B"), false);
    settle();
    window->layoutIfNeeded();
    auto back = nav1->navigationBar()->backButton();
    ASSERT_TRUE(back);
    // Moving the title is not enough by itself: without clipping, it would be painted outside the
    // button. The two checks together show that no text remains in the picture.
    EXPECT_TRUE(back->clipsToBounds());
    const Rect title = back->titleLabel()->frame();
    EXPECT_FALSE(title.intersects(back->bounds())) << "title at " << title.minX() << "," << title.minY();
    // The button still pops.
    EXPECT_TRUE(driver->tapBackButton());
    settle();
    EXPECT_EQ(nav1->topViewController(), a);
}

TEST_F(ControllerTest, BarButtonItems) {
    buildShell();
    int added = 0, saved = 0, custom = 0;
    auto add = std::make_shared<BarButtonItem>(BarButtonSystemItem::Add, [&](BarButtonItem&) { ++added; });
    auto save = std::make_shared<BarButtonItem>("保存", BarButtonItemStyle::Plain, [&](BarButtonItem&) { ++saved; });
    auto button = std::make_shared<Button>(Rect(0, 0, 44, 30));
    button->setTitle("编辑", ControlState::Normal);
    button->addTarget([&](Control&) { ++custom; }, ControlEvent::TouchUpInside);
    // Given a view instead of a handler. The tap is counted by the button's own target, so the
    // item must let the touch through to its view.
    auto edit = std::make_shared<BarButtonItem>(button);
    // The first entry goes to the outer edge and the next ones inwards, so "add" ends up to the
    // right of "save"; the positions are compared below.
    a->navigationItem().setRightBarButtonItems({add, save});
    a->navigationItem().setLeftBarButtonItem(edit);
    window->layoutIfNeeded();

    struct Case {
        const char* name;
        std::shared_ptr<BarButtonItem> item;
        bool enabled;
        // Points to one of the three counters above, which are set back to zero before the tap, so
        // the expected number stands for this tap alone.
        int* counter;
        int expected;
    };
    const std::vector<Case> cases = {
        {"system add", add, true, &added, 1},
        {"plain title", save, true, &saved, 1},
        {"custom view handles its own tap", edit, true, &custom, 1},
        {"disabled item sends nothing", save, false, &saved, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        added = saved = custom = 0;
        tc.item->setEnabled(tc.enabled);
        // True says that the button was found and tapped, not that its handler ran: it holds for
        // the disabled item too, whose counter stays at zero.
        EXPECT_TRUE(driver->tapBarButton(*tc.item));
        EXPECT_EQ(*tc.counter, tc.expected);
        tc.item->setEnabled(true);
    }
    // The first right item is at the right edge, the second to its left; the left one at the left.
    const Rect first = add->view()->convertRect(add->view()->bounds(), nullptr);
    const Rect second = save->view()->convertRect(save->view()->bounds(), nullptr);
    const Rect left = button->convertRect(button->bounds(), nullptr);
    EXPECT_GT(first.minX(), second.maxX());
    EXPECT_LT(left.maxX(), second.minX());
    // The outermost item ends 8 points from the window's edge: with a width of 320 its right side
    // is at 312, give or take half a point.
    EXPECT_NEAR(first.maxX(), window->bounds().width() - 8, 0.5);
    EXPECT_EQ(BarButtonItem::systemTitle(BarButtonSystemItem::Add), "+");
    // Items of a screen not on top are not reachable.
    nav1->pushViewController(probe("B"), false);
    settle();
    EXPECT_FALSE(driver->tapBarButton(*add));
}

TEST_F(ControllerTest, NavigationBarHidden) {
    buildShell();
    // Keeps the content from running under the bars, so its top edge shows whether the bar takes
    // up room: 64 with the bar, 0 without.
    a->setEdgesForExtendedLayout(RectEdge::None);
    window->layoutIfNeeded();
    EXPECT_EQ(a->view()->frame().minY(), 64);
    AnimationLog::clear();
    struct Case {
        bool hidden;
        bool animated;
        double contentTop;
    };
    // The cases build on one another: hide, show again, hide once more. The last one must leave
    // the bar hidden, because the check after the loop needs it so.
    for (const Case tc : {Case{true, true, 0}, Case{false, false, 64}, Case{true, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "hidden " << tc.hidden << " animated " << tc.animated);
        nav1->setNavigationBarHidden(tc.hidden, tc.animated);
        window->layoutIfNeeded();
        EXPECT_EQ(nav1->isNavigationBarHidden(), tc.hidden);
        EXPECT_EQ(nav1->navigationBar()->isHidden(), tc.hidden);
        EXPECT_EQ(driver->isVisible(*nav1->navigationBar()), !tc.hidden);
        EXPECT_EQ(a->view()->frame().minY(), tc.contentTop);
        // Looks up the latest animation recorded under this name, so an unanimated change must be
        // recorded as such and not leave the earlier animated entry standing.
        EXPECT_EQ(AnimationLog::lastAnimated("NavigationController.setNavigationBarHidden"), tc.animated);
    }
    nav1->pushViewController(probe("B"), false);
    settle();
    EXPECT_FALSE(driver->tapBackButton()) << "no back button while the bar is hidden";
}

TEST_F(ControllerTest, ContentAvoidsOpaqueBarsAndExtendsUnderTranslucentOnes) {
    buildShell();
    struct Case {
        const char* name;
        unsigned edges;      // the screen's
        // The stack's own edges decide how far it reaches inside the tab controller. With none,
        // the stack stops above the tab bar, so the content is 568 - 49 = 519 high, while the
        // screen may still start at 0 under the navigation bar.
        unsigned navEdges;   // the stack's
        bool barImages;
        Rect frame;
    };
    const std::vector<Case> cases = {
        {"under translucent bars", RectEdge::All, RectEdge::All, false, Rect(0, 0, 320, 568)},
        {"edges none", RectEdge::None, RectEdge::All, false, Rect(0, 64, 320, 568 - 64 - 49)},
        {"opaque bars", RectEdge::All, RectEdge::All, true, Rect(0, 64, 320, 568 - 64 - 49)},
        {"a stack that keeps off the bottom", RectEdge::All, RectEdge::None, false, Rect(0, 0, 320, 568 - 49)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The shell is built once for the whole table, so the bar images of the third case have to
        // be cleared here or the fourth would see opaque bars too.
        Appearance::reset();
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
    // The bar goes as soon as the push begins, even an animated one, and not when it ends.
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_FALSE(driver->isVisible(*tabBar));
    settle();
    window->layoutIfNeeded();
    EXPECT_EQ(hiding->view()->frame().maxY(), 568) << "content takes the bar's place";
    // A screen pushed above one that hides keeps it hidden.
    nav1->pushViewController(probe("D"), false);
    settle();
    EXPECT_FALSE(driver->isVisible(*tabBar));
    nav1->popToViewController(plain.get(), true);
    settle();
    EXPECT_TRUE(driver->isVisible(*tabBar));
}

TEST_F(ControllerTest, TabBarItemsAndBadges) {
    buildShell();
    // Set on the screen inside the stack, not on the stack. The bar is expected to show this very
    // object for the second tab.
    auto item = c->tabBarItem();
    item->setTitle("聊天");
    auto image = Image::create(30, 30);
    item->setImage(image);
    item->setSelectedImage(Image::create(30, 30)->withRenderingMode(ImageRenderingMode::AlwaysOriginal));
    item->setImageInsets(EdgeInsets{-6, 0, 6, 0});
    auto bar = tabs->tabBar();
    ASSERT_EQ(bar->items().size(), 2u);
    EXPECT_EQ(bar->items()[1], item) << "a stack shows its root's item";
    EXPECT_EQ(bar->items()[0]->title(), "设备") << "made from the title";
    a->setTitle("直播");
    EXPECT_EQ(bar->items()[0]->title(), "直播") << "follows the title";
    // The insets take 6 off the top and add 6 at the bottom, which moves the picture up without
    // resizing it: its top goes from 5 to -1 and its height stays 30.
    EXPECT_EQ(bar->imageFrame(1).minY(), 5 - 6);
    EXPECT_EQ(bar->imageFrame(1).height(), 30);

    struct Case {
        const char* name;
        // No value takes the badge away. The cases run one after another on the same item, so a
        // removal follows a case that did show a badge.
        std::optional<std::string> badge;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"a count", "3", true}, {"none removes it", std::nullopt, false}, {"a long text", "99+", true},
        {"empty text is still a badge", "", true}, {"removed again", std::nullopt, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        item->setBadgeValue(tc.badge);
        auto badge = bar->badgeFrame(1);
        EXPECT_EQ(badge.has_value(), tc.shown);
        // Drawn at scale 1, so a position in the window can be used directly as a pixel position.
        auto picture = Renderer::render(*window, 1);
        // Near the badge's left end (clear of its text), in window pixels: red when shown, the bar's grey when not.
        const Rect where = bar->convertRect(Rect(bar->imageFrame(1).midX() + 5 + 3, 2 + 9, 1, 1), nullptr);
        const Rgba8 px = picture->pixel(int(where.minX()), int(where.minY()));
        // Needs strong red and weak green and blue together, because the bar's light grey is just
        // as high in red.
        const bool red = px.r > 200 && px.g < 120 && px.b < 120;
        EXPECT_EQ(red, tc.shown) << int(px.r) << "," << int(px.g) << "," << int(px.b);
        if (badge && tc.badge && tc.badge->size() > 1) {
            EXPECT_GT(badge->width(), 18);
        }
    }
}

TEST_F(ControllerTest, TabSelection) {
    buildShell();
    std::vector<std::string> told;
    tabs->setOnDidSelect([&](ViewController& vc) { told.push_back(vc.className()); });
    EXPECT_FALSE(tabs->setSelectedIndex(2)) << "out of range";
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    log->clear();
    EXPECT_TRUE(driver->tapTab(1));
    EXPECT_EQ(tabs->selectedViewController(), nav2);
    EXPECT_EQ(tabs->tabBar()->selectedIndex(), 1);
    EXPECT_EQ(driver->topViewController(), c);
    // The refused index 2 told the listener nothing; the single entry comes from the tap on the
    // second tab.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(nav1->view()->window(), nullptr);
    tabs->setShouldSelect([](ViewController&) { return false; });
    // The tap itself succeeds, since the tab was there to be hit; the refusal shows in the index,
    // which stays at 1.
    EXPECT_TRUE(driver->tapTab(0));
    EXPECT_EQ(tabs->selectedIndex(), 1u) << "the delegate refused";
    // Disables the item first and then takes away the refusing delegate, so that only the disabled
    // state can be what stops the next tap.
    tabs->tabBar()->items()[0]->setEnabled(false);
    tabs->setShouldSelect(nullptr);
    EXPECT_TRUE(driver->tapTab(0));
    EXPECT_EQ(tabs->selectedIndex(), 1u) << "a disabled item";
    EXPECT_FALSE(driver->tapTab(5));
}

TEST_F(ControllerTest, ResponderChainGoesViewControllerSuperview) {
    buildShell();
    auto b = probe("B");
    nav1->pushViewController(b, false);
    settle();
    auto inner = std::make_shared<View>(Rect(10, 100, 50, 50));
    b->view()->addSubview(inner);
    EXPECT_EQ(inner->nextResponder(), b->view());
    EXPECT_EQ(b->view()->nextResponder(), b);
    // A controller passes events on to the view that holds its own view, so the chain alternates
    // between views and controllers up to the tab controller, whose next responder is the window.
    EXPECT_EQ(b->nextResponder().get(), b->view()->superviewPtr());
    EXPECT_EQ(tabs->nextResponder(), window);
    log->clear();
    // Hits the centre of the 50 x 50 view, converted to window coordinates. That view handles
    // nothing itself, so the touch climbs to B, which logs it.
    driver->tapAt(inner->convertPoint(Point{25, 25}, nullptr));
    inner->routerEvent("cellTap", {});
    EXPECT_EQ(*log, (Events{"B.touch", "B.router:cellTap"}));
}

// The interface file of the form below: a 320 x 200 root holding the name label outlet.
template <class Form>
std::shared_ptr<View> BuildForm(Form& owner) {
    // A template over the owner, because the form class is local to the test below and is not yet
    // known at this point.
    auto root = std::make_shared<View>(Rect(0, 0, 320, 200));
    auto label = std::make_shared<Label>(Rect(10, 10, 100, 20));
    label->setText("名称");
    root->addSubview(label);
    // Filled in while loadView runs, so the outlet is already usable by the time viewDidLoad is
    // called.
    owner.nameLabel = label;
    return root;
}

TEST_F(ControllerTest, InterfaceBuilderMakesTheViewAndOutlets) {
    // A screen's loadView sets the view its builder function makes; a builder
    // that makes nothing, or no builder, leaves a plain view of the screen's size.
    class Form : public ViewController {
    public:
        enum class Builder { Full, Empty, None };
        explicit Form(Builder b) : builder(b) {}
        Builder builder;
        std::shared_ptr<Label> nameLabel;
        int loads = 0;
        void loadView() override {
            // Without a builder the base class makes the view. A builder that gives nothing sets a
            // null view instead, and the screen must still end up with a plain one, 568 high like
            // the screen.
            if (builder == Builder::None) return ViewController::loadView();
            setView(builder == Builder::Full ? BuildForm(*this) : nullptr);
        }
        void viewDidLoad() override { ++loads; }
    };
    struct Case {
        const char* name;
        Form::Builder builder;
        bool outlet;
        double height;
    };
    for (const Case tc : {Case{"builder", Form::Builder::Full, true, 200},
                          Case{"builder without a view", Form::Builder::Empty, false, 568},
                          Case{"no builder", Form::Builder::None, false, 568}}) {
        SCOPED_TRACE(tc.name);
        auto form = std::make_shared<Form>(tc.builder);
        auto v = form->view();
        ASSERT_TRUE(v);
        EXPECT_EQ(form->nameLabel != nullptr, tc.outlet);
        EXPECT_EQ(v->frame().height(), tc.height);
        // viewDidLoad runs once in all three cases, also when the builder made no view.
        EXPECT_EQ(form->loads, 1);
        if (tc.outlet) {
            EXPECT_EQ(form->nameLabel->superviewPtr(), v.get());
        }
    }
}

TEST_F(ControllerTest, StatusBarFollowsTheScreenOnTop) {
    a = probe("A");
    auto shell = std::make_shared<ShellNavigationController>(a);
    window->setRootViewController(shell);
    // The root screen's own style is the default one, so the light style can only come from the
    // stack; it applies without a pump or settle.
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::LightContent) << "a stack answers itself";
    auto p = probe("P");
    p->hideStatusBar = true;
    p->style = StatusBarStyle::Default;
    a->presentViewController(p, false);
    settle();
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::Default);
    p->dismissViewController(false);
    settle();
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::LightContent);
    // Whether the bar hides, the top of a stack says (a full-screen live view); the style stays the stack's.
    auto live = probe("L");
    live->hideStatusBar = true;
    shell->pushViewController(live, false);
    settle();
    EXPECT_TRUE(Application::shared().isStatusBarHidden());
    // L asks to hide the bar and has the default style. The hiding is taken from it, the style
    // from the stack, so one screen can win on one question and lose on the other.
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::LightContent);
    window->layoutIfNeeded();
    // The bar's top follows the status bar: 0 while it is hidden and 20 once the full-screen view
    // is popped.
    EXPECT_EQ(shell->navigationBar()->frame().minY(), 0) << "the bar moves up into the freed space";
    shell->popViewController(false);
    settle();
    EXPECT_FALSE(Application::shared().isStatusBarHidden());
    window->layoutIfNeeded();
    EXPECT_EQ(shell->navigationBar()->frame().minY(), 20);
    // A tab bar controller lets the selected tab answer.
    auto tab = std::make_shared<TabBarController>();
    auto plain = probe("T");
    plain->style = StatusBarStyle::LightContent;
    auto other = probe("U");
    tab->setViewControllers({plain, other});
    window->setRootViewController(tab);
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::LightContent);
    // The two tabs differ only in style, so the change back to the default shows that a tab switch
    // makes the application ask again.
    tab->setSelectedIndex(1);
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::Default);
}

TEST_F(ControllerTest, RotationAnswers) {
    struct Case {
        const char* name;
        // Chooses who answers: the stack itself or its top screen. In the first case the top
        // screen refuses to turn and allows portrait only, yet the window rotates, because the
        // stack is not passing the question on.
        bool defers;
        bool topRotates;
        unsigned topMask;
        InterfaceOrientation to;
        bool rotated;
    };
    const std::vector<Case> cases = {
        {"stack answers itself", false, false, InterfaceOrientationMask::Portrait,
         InterfaceOrientation::LandscapeRight, true},
        {"stack never turns upside down", false, true, InterfaceOrientationMask::All,
         InterfaceOrientation::PortraitUpsideDown, false},
        {"top screen refuses", true, false, InterfaceOrientationMask::All, InterfaceOrientation::LandscapeRight,
         false},
        {"top screen is portrait only", true, true, InterfaceOrientationMask::Portrait,
         InterfaceOrientation::LandscapeLeft, false},
        {"top screen turns", true, true, InterfaceOrientationMask::Landscape, InterfaceOrientation::LandscapeLeft,
         true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SetUp();
        buildShell();
        // Set after SetUp, which switches the flag off, and switched off again at the end of the
        // case because it is static and would outlive the test.
        NavigationController::setDefersRotationToTopController(tc.defers);
        auto live = probe("L");
        live->rotates = tc.topRotates;
        live->orientations = tc.topMask;
        nav1->pushViewController(live, false);
        settle();
        EXPECT_EQ(window->rotateTo(tc.to), tc.rotated);
        // Checks both directions: an accepted turn moves the status bar to the new orientation,
        // and a refused one leaves it elsewhere.
        EXPECT_EQ(Application::shared().statusBarOrientation() == tc.to, tc.rotated);
        NavigationController::setDefersRotationToTopController(false);
        TearDown();
    }
}

TEST_F(ControllerTest, AppearanceInsideAContainerWinsOverTheClassWide) {
    auto plainImage = Image::create(4, 4);
    auto shellImage = Image::create(8, 8);
    Appearance::set("NavigationBar", AppearanceKey::BackgroundImage, plainImage);
    // The last argument limits the setting to bars inside that container class. The plain stack
    // falls back to the class-wide image set above.
    Appearance::set("NavigationBar", AppearanceKey::BackgroundImage, shellImage, "ShellNavigationController");
    Appearance::set("NavigationBar", AppearanceKey::TitleTextAttributes,
                    TextAttributes{Font::system(18), Color::rgb255(91, 73, 60), Color::lightGray(), {0, 0.1}});
    auto shell = std::make_shared<ShellNavigationController>(probe("A"));
    auto plain = std::make_shared<NavigationController>(probe("B"));
    shell->view();
    plain->view();
    EXPECT_EQ(shell->navigationBar()->backgroundImage(), shellImage);
    EXPECT_EQ(plain->navigationBar()->backgroundImage(), plainImage);
    auto own = Image::create(2, 2);
    // A value set on the bar object itself comes before both kinds of appearance setting.
    plain->navigationBar()->setBackgroundImage(own);
    EXPECT_EQ(plain->navigationBar()->backgroundImage(), own) << "the bar's own setting wins";
    // The text attributes were set for the class alone, and the shell still gets them: the
    // container setting replaces only the key it names, not the whole group.
    EXPECT_EQ(shell->navigationBar()->titleTextAttributes().font, Font::system(18));
    shell->topViewController()->setTitle("标题");
    shell->view()->layoutIfNeeded();
    EXPECT_EQ(shell->navigationBar()->titleLabel()->font(), Font::system(18));
    EXPECT_EQ(shell->navigationBar()->titleLabel()->textColor(), Color::rgb255(91, 73, 60));
    // A value of the wrong type is ignored, not a crash.
    Appearance::set("TabBar", AppearanceKey::TintColor, std::string("orange"));
    // The stored value is text, so asking for a colour gives an empty result, as if nothing had
    // been set.
    EXPECT_FALSE(Appearance::value<Color>("TabBar", AppearanceKey::TintColor).has_value());
}

// A tab icon: a shape on transparent ground (the bar tints it).
std::shared_ptr<Image> icon(bool round) {
    ImageContext ctx(Size{26, 26}, 2);
    // Leaves a margin of 3 on each side of the 26-point canvas: 3 + 20 + 3.
    const Rect r(3, 3, 20, 20);
    ctx.painter().fillPath(round ? Path::ellipse(r) : Path::roundedRect(r, 4), Color::black());
    return ctx.makeImage();
}

// Tabs of stacks with titles, bar buttons, a back button and a badge, painted as the phone would.
TEST_F(ControllerTest, ShellPicture) {
    buildShell();
    // The start-up styles the bars after the window shows.
    Appearance::set("NavigationBar", AppearanceKey::TintColor, Color::rgb255(253, 150, 61));
    window->setBackgroundColor(Color::gray());
    a->view()->setBackgroundColor(Color::rgb255(229, 229, 229));
    a->setEdgesForExtendedLayout(RectEdge::None);
    auto list = std::make_shared<Label>(Rect(16, 16, 288, 24));
    list->setText("六楼萌宠专区(南区)");
    a->view()->addSubview(list);
    auto add = std::make_shared<BarButtonItem>(BarButtonSystemItem::Add);
    a->navigationItem().setRightBarButtonItem(add);
    c->tabBarItem()->setBadgeValue("5");
    a->tabBarItem()->setImage(icon(false));
    c->tabBarItem()->setImage(icon(true));

    auto root = Renderer::render(*window, 1);
    // The "+" takes the bar's tint from the appearance: its centre is orange.
    const Point plus = add->view()->convertPoint(add->view()->bounds().center(), nullptr);
    bool orange = false;
    // Tries five pixels in a column around the centre, since the strokes of the sign need not
    // cover the exact middle. The colour limits are wide enough for softened edges.
    for (int dy = -2; dy <= 2 && !orange; ++dy) {
        const Rgba8 px = root->pixel(int(plus.x), int(plus.y) + dy);
        orange = px.r > 220 && px.g > 110 && px.g < 190 && px.b < 120;
    }
    EXPECT_TRUE(orange);
    // An item's own tint wins over the bar's.
    add->setTintColor(Color::rgb255(0, 0, 255));
    // The earlier picture is a snapshot and does not change with the tint, so the window is drawn
    // again; the button has not moved, and the same point is used.
    root = Renderer::render(*window, 1);
    bool blue = false;
    for (int dy = -2; dy <= 2 && !blue; ++dy) {
        const Rgba8 px = root->pixel(int(plus.x), int(plus.y) + dy);
        blue = px.b > 200 && px.r < 80 && px.g < 80;
    }
    EXPECT_TRUE(blue);

    auto b = probe("B");
    b->setTitle("实时监控");
    b->view()->setBackgroundColor(Color::white());
    nav1->pushViewController(b, false);
    settle();
    const std::string path = std::filesystem::temp_directory_path() / "vyr-shell.png";
    // Writes the picture to the temporary folder for a look by eye, replacing one from an earlier
    // run. The pixel checks use a separate drawing of the same state.
    ASSERT_TRUE(driver->screenshot(path, 1));
    auto img = Renderer::render(*window, 1);
    ASSERT_EQ(img->pixelWidth(), 320);
    ASSERT_EQ(img->pixelHeight(), 568);
    // Bar backgrounds: light grey at the top (under the status bar too) and at the bottom.
    for (Point p : {Point{160, 5}, Point{300, 40}, Point{300, 560}}) {
        const Rgba8 px = img->pixel(int(p.x), int(p.y));
        EXPECT_GT(px.r, 230);
        EXPECT_GT(px.g, 230);
    }
    // The badge is red.
    auto badge = tabs->tabBar()->badgeFrame(1);
    ASSERT_TRUE(badge);
    // Samples 4 points in from the badge's left end at half its height, to stay clear of the white
    // digit in the middle.
    const Point bc = tabs->tabBar()->convertPoint(Point{badge->minX() + 4, badge->midY()}, nullptr);
    const Rgba8 px = img->pixel(int(bc.x), int(bc.y));
    EXPECT_GT(px.r, 200);
    EXPECT_LT(px.g, 120);
}

}  // namespace
}  // namespace kit
