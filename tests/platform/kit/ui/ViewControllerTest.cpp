// The view controller: loading, appearing and disappearing in each transition, presenting,
// child controllers, the responder chain, interface files, the status bar and rotation.
#include "tests/platform/kit/ui/ControllerTest.h"

namespace kit {
namespace {

using namespace controllertest;

// Building a controller makes no view. The first call to view() does, and later calls hand back
// the same one.
TEST_F(ControllerTest, ViewLoadsOnFirstAccessOnce) {
    auto p = probe("P");
    // Asking whether the view is loaded must not load it, so the log is still empty after this
    // check.
    EXPECT_FALSE(p->isViewLoaded());
    EXPECT_TRUE(log->empty());
    auto v = p->view();
    EXPECT_TRUE(p->isViewLoaded());
    EXPECT_EQ(p->view(), v);
    // view() has been called twice by now, so a second load would show here as another P.load.
    EXPECT_EQ(*log, Events{"P.load"});
    // The controller is in no window yet, and its view still gets the full size of the screen.
    EXPECT_EQ(v->frame(), Screen::main().bounds());
}

// Each row runs one transition and splits what the controllers hear into two parts: the events
// inside the call, and those that come only once the run loop has turned. In both parts the
// leaving controller hears before the arriving one.
TEST_F(ControllerTest, AppearanceOrderPerTransition) {
    struct Case {
        const char* name;
        bool animated;
        std::function<void(ControllerTest&)> before;  // not recorded
        std::function<void(ControllerTest&)> act;
        Events atOnce;  // heard inside the call
        Events after;   // heard when the transition ends
    };
    // Settling here brings B fully on screen, so the row starts from a finished state and not from
    // the middle of the push.
    auto pushB = [](ControllerTest& t) { t.nav1->pushViewController(t.probe("B"), false); t.settle(); };
    auto presentP = [](ControllerTest& t) { t.a->presentViewController(t.probe("P"), false); t.settle(); };
    // A load event stands only in rows where a controller shows its view for the first time. Going
    // back to A has none, since A kept its view. A tab switch has no second part: both did events
    // arrive inside the call. Changes out of sight, on a hidden tab or under a presented screen,
    // cause no appearance events, though selecting the covered tab still loads C.
    const std::vector<Case> cases = {
        {"push", true, nullptr, [](ControllerTest& t) { t.nav1->pushViewController(t.probe("B"), true); },
         {"B.load", "A.willDisappear", "B.willAppear"}, {"A.didDisappear", "B.didAppear"}},
        {"push unanimated", false, nullptr, [](ControllerTest& t) { t.nav1->pushViewController(t.probe("B"), false); },
         {"B.load", "A.willDisappear", "B.willAppear"}, {"A.didDisappear", "B.didAppear"}},
        {"pop", true, pushB, [](ControllerTest& t) { t.nav1->popViewController(true); },
         {"B.willDisappear", "A.willAppear"}, {"B.didDisappear", "A.didAppear"}},
        {"pop to root past two", true,
         [pushB](ControllerTest& t) {
             // The stack becomes A, B, D. Popping to the root returns two controllers, B and D,
             // but only D hears about it, because B had already disappeared when D covered it.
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
        // Each row gets its own world, so no stack or log carries over. The test framework also
        // calls SetUp before the body and TearDown after it, so both have to bear being called
        // twice in a row.
        SetUp();
        buildShell();
        // The rows expect A to hear that it disappears, which makes sense only if it is on screen
        // to begin with.
        ASSERT_TRUE(a->isVisible());
        if (tc.before) tc.before(*this);
        // Drops the events of building the shell and of the row's preparation, so that only those
        // of act are compared.
        log->clear();
        tc.act(*this);
        EXPECT_EQ(*log, tc.atOnce);
        log->clear();
        // One turn of the loop must not finish an animated transition: the did events wait for its
        // duration. Unanimated rows skip this check, and their did events are compared after
        // settling.
        if (tc.animated) {
            driver->pump();
            EXPECT_TRUE(log->empty()) << "an animated transition ended before its duration";
        }
        settle();
        EXPECT_EQ(*log, tc.after);
        TearDown();
    }
}

// Setting the window's root gives one full appearance to the visible tab's root and nothing to the
// other tab.
TEST_F(ControllerTest, FirstShowOfTheWindowRootAppearsOnce) {
    buildShell();
    EXPECT_EQ(*log, (Events{"A.load", "A.willAppear", "A.didAppear"}));
    EXPECT_TRUE(a->isVisible());
    // The second tab's root is loaded only when its tab is first selected.
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(a->view()->window(), window.get());
    EXPECT_EQ(a->navigationController(), nav1);
    EXPECT_EQ(a->tabBarController(), tabs);
    // The lookup goes up through the parents, never down: the tab bar controller holds stacks but
    // sits in none.
    EXPECT_EQ(tabs->navigationController(), nullptr);
}

TEST_F(ControllerTest, CompletionsRunAfterTheTransition) {
    buildShell();
    // Both passes use the same shell, so the first must leave it as it was found. The counters are
    // new in each pass.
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
        // Even without animation the completion does not run inside the call, so a caller can
        // finish its own work first.
        EXPECT_EQ(presented, 0);
        EXPECT_TRUE(p->isBeingPresented());
        EXPECT_EQ(a->presentedViewController(), p);
        // The request came from A, yet the containers around it report the same presented screen.
        EXPECT_EQ(tabs->presentedViewController(), p);
        // Full screen: the presenter is the outermost controller.
        EXPECT_EQ(p->presentingViewController(), tabs);
        settle();
        EXPECT_EQ(presented, 1);
        EXPECT_FALSE(p->isBeingPresented());
        // Once covered, the presenter's whole view tree leaves the window. It returns when the
        // dismissal ends.
        EXPECT_EQ(tabs->view()->window(), nullptr);
        EXPECT_EQ(p->view()->window(), window.get());

        // The presented screen may dismiss itself; it need not go through its presenter.
        ASSERT_TRUE(p->dismissViewController(animated, [&] { ++dismissed; }));
        EXPECT_EQ(dismissed, 0);
        EXPECT_TRUE(p->isBeingDismissed());
        // The link to the presented screen lasts until the dismissal has finished, so during it
        // both this and isBeingDismissed hold.
        EXPECT_EQ(a->presentedViewController(), p);
        settle();
        EXPECT_EQ(dismissed, 1);
        EXPECT_FALSE(p->isBeingDismissed());
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_EQ(p->presentingViewController(), nullptr);
        EXPECT_EQ(p->view()->window(), nullptr);
        EXPECT_EQ(tabs->view()->window(), window.get());
        // The dismissal must not run the presentation's completion a second time.
        EXPECT_EQ(presented, 1);
    }
}

// A dismissal asked for in mid-presentation is accepted but does not cut the presentation short.
// Both completions run, in the order of the requests.
TEST_F(ControllerTest, DismissDuringThePresentationFinishesItFirst) {
    buildShell();
    auto p = probe("P");
    std::vector<std::string> order;
    a->presentViewController(p, true, [&] { order.push_back("presented"); });
    ASSERT_TRUE(p->isBeingPresented());
    EXPECT_TRUE(a->dismissViewController(false, [&] { order.push_back("dismissed"); }));
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"presented", "dismissed"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(p->isVisible());
}

// A refusal returns false and leaves no trace: no completion, no event, no loaded view and no
// change in what is presented.
TEST_F(ControllerTest, RefusedPresentationsChangeNothing) {
    using Done = std::function<void()>;
    struct Case {
        const char* name;
        // Returns what presentViewController returned; the second argument is handed on as its
        // completion.
        std::function<bool(ControllerTest&, Done)> act;
    };
    // The row with the other tab is refused because both tabs share one outermost controller, and
    // P is already presented over that.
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
        ASSERT_TRUE(a->presentViewController(p, true));
        settle();
        log->clear();
        bool ran = false;
        EXPECT_FALSE(tc.act(*this, [&ran] { ran = true; }));
        // Gives a completion or transition that was queued by mistake the time to run, so the
        // checks below would catch it.
        settle();
        EXPECT_FALSE(ran) << "a refused presentation runs no completion";
        // This also shows that Q was not loaded, since loading would have logged Q.load.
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
    // The shell is put together by hand here because the load hook must be in place before the
    // window first asks for A's view.
    a = probe("A");
    a->onLoad = [&](Probe& self) {
        // The request is accepted at once although A's view is still loading and is in no window;
        // only the showing is put off.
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
    // A goes through its whole appearance before the log-in screen even loads, so the two
    // transitions run one after the other and their events do not mix.
    EXPECT_EQ(*log, (Events{"A.load", "A.willAppear", "A.didAppear", "P.load", "A.willDisappear", "P.willAppear",
                            "A.didDisappear", "P.didAppear"}));
}

// The presenting controller here has no parent and is not the window's root; only its view is in
// the window, inside a plain holder view.
TEST_F(ControllerTest, PresentingFromAViewPlacedByHand) {
    auto holder = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(holder);
    auto lone = probe("L");
    holder->addSubview(lone->view());
    auto p = probe("P");
    int done = 0;
    ASSERT_TRUE(lone->presentViewController(p, false, [&] { ++done; }));
    settle();
    EXPECT_EQ(done, 1);
    // The presented view goes straight into the window, not into the holder, so the holder's
    // bounds do not limit it.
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
    // The splash screen loads as part of its own presentation, so this second request arrives
    // while the first is still under way and has to wait for it.
    splash->onLoad = [&](Probe& self) { EXPECT_TRUE(self.presentViewController(form, false)); };
    ASSERT_TRUE(a->presentViewController(splash, true));
    settle();
    EXPECT_EQ(window->topPresentedViewController(), form);
    EXPECT_TRUE(form->isVisible());
    // A presented screen is the outermost controller of its own tree, so the form's presenter is
    // the splash screen and not the tab bar controller.
    EXPECT_EQ(form->presentingViewController(), splash);
}

TEST_F(ControllerTest, WaitingPresentationCanBeDismissedBeforeItShows) {
    auto lone = probe("L");
    auto p = probe("P");
    // This controller's view is in no window, so the presentation is accepted and then waits.
    ASSERT_TRUE(lone->presentViewController(p, false));
    EXPECT_TRUE(p->isBeingPresented());
    EXPECT_FALSE(lone->presentViewController(probe("Q"), false)) << "one at a time, also while waiting";
    int dismissed = 0;
    ASSERT_TRUE(lone->dismissViewController(false, [&] { ++dismissed; }));
    EXPECT_EQ(dismissed, 0);
    // One turn of the loop is enough, as there is no transition to play.
    driver->pump();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(lone->presentedViewController(), nullptr);
    EXPECT_FALSE(p->isBeingPresented());
    // The request was dropped before it needed a view, so none was made.
    EXPECT_FALSE(p->isViewLoaded());
    EXPECT_FALSE(lone->dismissViewController(false)) << "nothing left to dismiss";
    // Shown later, it presents nothing.
    window->setRootViewController(lone);
    settle();
    EXPECT_EQ(window->topPresentedViewController(), lone);
}

// Q lies over P, and P over the tabs. Dismissing from the base takes both away in one transition,
// with one completion.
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
    ASSERT_TRUE(a->dismissViewController(true, [&] { ++done; }));
    settle();
    EXPECT_EQ(done, 1);
    // P went off screen when Q covered it: it hears nothing now.
    EXPECT_EQ(*log, (Events{"Q.willDisappear", "A.willAppear", "Q.didDisappear", "A.didAppear"}));
    EXPECT_EQ(window->topPresentedViewController(), tabs);
    EXPECT_EQ(q->view()->window(), nullptr);
    EXPECT_EQ(p->view()->window(), nullptr);
}

TEST_F(ControllerTest, ChildControllersFollowTheirParent) {
    buildShell();
    auto parent = probe("M");
    auto shown = probe("K");
    auto apart = probe("X");
    parent->addChildViewController(shown);
    // Being a child is not enough to hear appearance events: the child's view must also lie inside
    // the parent's view. K meets both conditions and X only the first.
    parent->view()->addSubview(shown->view());
    shown->didMoveToParentViewController(parent.get());
    parent->addChildViewController(apart);  // its view is not in the parent's
    EXPECT_EQ(shown->parentViewController(), parent);
    EXPECT_EQ(parent->childViewControllers().size(), 2u);
    // Reading the two views above loaded M and K, so their load events are cleared here and do not
    // appear in the lists below.
    log->clear();
    nav1->pushViewController(parent, false);
    settle();
    // In each phase the parent hears before its child, and X hears nothing.
    EXPECT_EQ(*log, (Events{"A.willDisappear", "M.willAppear", "K.willAppear", "A.didDisappear", "M.didAppear",
                            "K.didAppear"}));
    EXPECT_EQ(shown->navigationController(), nav1);
    EXPECT_EQ(shown->tabBarController(), tabs);
    // A child may not take in its own ancestor.
    shown->addChildViewController(parent);
    EXPECT_EQ(parent->parentViewController(), nav1);
    apart->removeFromParentViewController();
    EXPECT_EQ(apart->parentViewController(), nullptr);
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    log->clear();
    nav1->popViewController(false);
    settle();
    // K follows M off screen in the same order as it came on.
    EXPECT_EQ(*log, (Events{"M.willDisappear", "K.willDisappear", "A.willAppear", "M.didDisappear", "K.didDisappear",
                            "A.didAppear"}));
}

TEST_F(ControllerTest, ResponderChainGoesViewControllerSuperview) {
    buildShell();
    auto b = probe("B");
    nav1->pushViewController(b, false);
    settle();
    auto inner = std::make_shared<View>(Rect(10, 100, 50, 50));
    b->view()->addSubview(inner);
    // A view passes on to its superview unless it is a controller's own view. That one passes to
    // its controller, which then passes to the view's superview.
    EXPECT_EQ(inner->nextResponder(), b->view());
    EXPECT_EQ(b->view()->nextResponder(), b);
    EXPECT_EQ(b->nextResponder().get(), b->view()->superviewPtr());
    EXPECT_EQ(tabs->nextResponder(), window);
    log->clear();
    // The point (25, 25) is the centre of the 50 x 50 view; converting it to no view gives window
    // coordinates, which the driver taps. The inner view does not handle the touch, so it climbs
    // to B.
    driver->tapAt(inner->convertPoint(Point{25, 25}, nullptr));
    // A router event climbs the same chain as a touch, from the view that sends it.
    inner->routerEvent("cellTap", {});
    EXPECT_EQ(*log, (Events{"B.touch", "B.router:cellTap"}));
}

// The interface file of the form below: a 320 x 200 root holding the name label outlet.
template <class Form>
std::shared_ptr<View> BuildForm(Form& owner) {
    // The owner's type is a template parameter so that the builder can fill a class declared
    // inside a test body. It needs only a nameLabel member that takes the label.
    auto root = std::make_shared<View>(Rect(0, 0, 320, 200));
    auto label = std::make_shared<Label>(Rect(10, 10, 100, 20));
    label->setText("名称");
    root->addSubview(label);
    // The outlet shares ownership with the root view, so the label lives as long as either holds
    // it.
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
            if (builder == Builder::None) return ViewController::loadView();
            // Setting no view is allowed. The base class then supplies a plain one, so view()
            // still returns something.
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
    // The height tells which view came out: 200 is the root made by BuildForm, and 568 is the
    // screen's height, which a plain view takes.
    for (const Case tc : {Case{"builder", Form::Builder::Full, true, 200},
                          Case{"builder without a view", Form::Builder::Empty, false, 568},
                          Case{"no builder", Form::Builder::None, false, 568}}) {
        SCOPED_TRACE(tc.name);
        auto form = std::make_shared<Form>(tc.builder);
        auto v = form->view();
        ASSERT_TRUE(v);
        EXPECT_EQ(form->nameLabel != nullptr, tc.outlet);
        EXPECT_EQ(v->frame().height(), tc.height);
        // viewDidLoad runs once on every path, also when the builder made nothing.
        EXPECT_EQ(form->loads, 1);
        if (tc.outlet) {
            // The outlet must be the label inside the loaded view, not one left outside the tree.
            EXPECT_EQ(form->nameLabel->superviewPtr(), v.get());
        }
    }
}

TEST_F(ControllerTest, StatusBarFollowsTheScreenOnTop) {
    a = probe("A");
    auto shell = std::make_shared<ShellNavigationController>(a);
    window->setRootViewController(shell);
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::LightContent) << "a stack answers itself";
    auto p = probe("P");
    // The answers are set before the screen is presented, so they are in place when the status bar
    // is next worked out.
    p->hideStatusBar = true;
    p->style = StatusBarStyle::Default;
    a->presentViewController(p, false);
    settle();
    // A presented screen decides both whether the bar hides and its style; dismissing it gives
    // both back to the stack.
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
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::LightContent);
    // The navigation bar moves only at layout, so layout is forced before its frame is read. Its
    // top is 0 with the status bar hidden and 20 with it shown.
    window->layoutIfNeeded();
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
    // The second tab sets no style of its own, and its answer takes effect inside the call, with
    // no settling needed.
    tab->setSelectedIndex(1);
    EXPECT_EQ(Application::shared().statusBarStyle(), StatusBarStyle::Default);
}

// A stack either answers for itself or, when the switch is on, lets its top controller decide.
TEST_F(ControllerTest, RotationAnswers) {
    struct Case {
        const char* name;
        // When this is false, the top controller's two answers below are ignored: in the first row
        // the top refuses and allows portrait only, yet the window turns to landscape.
        bool defers;
        bool topRotates;
        unsigned topMask;
        InterfaceOrientation to;
        bool rotated;
    };
    // With deferring on, the top controller must both agree to rotate and list the orientation.
    // The portrait-only row agrees to rotate but lacks landscape, so it stays put.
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
        // This switch is static: it belongs to the class and not to the world built for the row.
        NavigationController::setDefersRotationToTopController(tc.defers);
        auto live = probe("L");
        live->rotates = tc.topRotates;
        live->orientations = tc.topMask;
        nav1->pushViewController(live, false);
        settle();
        EXPECT_EQ(window->rotateTo(tc.to), tc.rotated);
        // A refused turn must also leave the status bar's orientation alone, so it equals the
        // target only when the window turned.
        EXPECT_EQ(Application::shared().statusBarOrientation() == tc.to, tc.rotated);
        // Put back by hand, since a static switch outlives the row and would change the answers of
        // later tests.
        NavigationController::setDefersRotationToTopController(false);
        TearDown();
    }
}

}  // namespace
}  // namespace kit
