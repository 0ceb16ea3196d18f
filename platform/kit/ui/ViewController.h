#pragma once
// A screen: owns a root view that is made on first access (loadView, then
// viewDidLoad), hears when it comes on and goes off screen, and carries what
// the bars show for it (title, navigation item, tab bar item).
//
// Appearance callbacks come in pairs around a transition: viewWillAppear /
// viewWillDisappear when it starts (synchronously, inside push, pop, present,
// dismiss or the tab switch), viewDidAppear / viewDidDisappear when it ends
// (on the main loop, after the transition's duration on the loop's clock). In
// a transition the controller going away hears "will" first, and hears "did"
// first. A container forwards them to the children whose views it shows.
//
// Modal presentation is full screen: the presented controller's view covers
// the window, and the controller that presents is the outermost controller of
// the caller (a tab root presents through its tab bar controller). A screen
// may present while its view is still loading (from viewDidLoad, before the
// window shows it): the presentation then waits, being presented, and runs
// when the window shows the presenter as its root. A second
// presentation over a controller that already presents, or presenting a
// controller that is already presented or is a child, is refused with a
// console warning and a false result (the completion does not run).
//
// A controller that leaves its container (popped, its tab removed) keeps its
// links (parentViewController, navigationController, tabBarController,
// presentingViewController) until the transition that takes it away ends, so
// its viewWillDisappear / viewDidDisappear can still reach the containers; it
// hears didMoveToParentViewController(nullptr) then. A dismissed controller
// likewise keeps its presenter until the dismissal ends.
//
// Controllers are held by shared pointers and live on the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Responder.h"
#include "platform/kit/ui/View.h"

namespace kit {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class Window;

namespace RectEdge {
constexpr unsigned None = 0, Top = 1, Left = 2, Bottom = 4, Right = 8, All = 15;
}

// Bits of the interface orientations (1 << InterfaceOrientation).
namespace InterfaceOrientationMask {
constexpr unsigned Portrait = 1u << 1, PortraitUpsideDown = 1u << 2, LandscapeRight = 1u << 3,
                   LandscapeLeft = 1u << 4, Landscape = LandscapeLeft | LandscapeRight,
                   All = Portrait | PortraitUpsideDown | Landscape, AllButUpsideDown = Portrait | Landscape;
}

class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<ViewController> sharedController();
    // The unqualified class name ("ViewController", a screen's own class).
    std::string className() const;

    // ---- the view
    // Loads the view on first access.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Default: a plain view of the screen's size. A screen whose views come from an
    // interface file overrides it to set the view its builder function makes.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // On screen: between viewDidAppear and viewWillDisappear.
    bool isVisible() const { return appearance_ == Appearance::Appeared; }
    bool isAppearing() const { return appearance_ == Appearance::Appearing; }
    bool isDisappearing() const { return appearance_ == Appearance::Disappearing; }

    // Containers call these around a change of what they show; unbalanced or repeated
    // calls are ignored, so each controller hears each callback once per transition.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // ---- title and bars
    const std::string& title() const { return title_; }
    // Also the navigation item's title, and the tab bar item's once there is one.
    void setTitle(const std::string& title);
    NavigationItem& navigationItem();
    std::shared_ptr<NavigationItem> sharedNavigationItem();
    // Made on first access; a navigation controller shows its root's.
    virtual std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }
    // Which edges the view extends under the bars (RectEdge bits; default all).
    unsigned edgesForExtendedLayout() const { return edges_; }
    void setEdgesForExtendedLayout(unsigned e);

    // ---- status bar and rotation
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    // The child whose answers stand for this controller's (none: this one answers).
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const { return nullptr; }
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    // Applies the preferences of the controller on top of the window to the status bar.
    void setNeedsStatusBarAppearanceUpdate();
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMask::AllButUpsideDown; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::Portrait;
    }

    // ---- containment
    std::shared_ptr<ViewController> parentViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Adding does not put the child's view anywhere: the container does (then its
    // appearance follows the container's). Calls willMoveToParent first; the container
    // calls didMoveToParent when its view is in place.
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    // The nearest navigation / tab bar controller among the ancestors (this one excluded).
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // ---- modal presentation
    bool presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = nullptr);
    // On the presenting controller (or any of its children): dismisses what it presents, with
    // everything presented above that. On a presented controller: asks its presenter.
    bool dismissViewController(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<ViewController> presentedViewController() const;
    // For a presented controller or any of its descendants.
    std::shared_ptr<ViewController> presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // The view's superview (the window for a window's root): a view's next responder is its
    // controller, whose next responder is the view's superview.
    std::shared_ptr<Responder> nextResponder() const override;

    // Seconds a transition takes when animated.
    static constexpr double kTransitionDuration = 0.35;

protected:
    // The children shown now, which hear this controller's appearance callbacks. Default: the
    // children whose views are inside this controller's view.
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildren() const;
    // Runs `finish` after a transition (at once into the main loop when not animated); a
    // transition still pending when a new one starts is finished first.
    void runTransition(bool animated, std::function<void()> finish);
    static void finishPendingTransitions();
    // Puts the children in this order (the same controllers, rearranged).
    void reorderChildren(const std::vector<std::shared_ptr<ViewController>>& order);
    // For containers: takes the child out of the children now, but leaves its links to
    // this container in place until endLeavingParent (the end of the transition).
    void removeChildKeepingLinks(ViewController& child);
    // Ends a removal made by removeChildKeepingLinks (harmless when there is none).
    static void endLeavingParent(ViewController& child);
    // The controller whose view sits directly in a window: the outermost ancestor.
    ViewController* rootAncestor();
    const ViewController* rootAncestor() const;

private:
    friend class Window;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void loadViewIfNeeded();
    void dismissChain(bool animated, std::function<void()> completion);
    // The window shows this controller: a presentation that waited for that runs now.
    void runWaitingPresentation();

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    bool transitionAnimated_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    bool hidesBottomBar_ = false;
    unsigned edges_ = RectEdge::All;

    // Cleared by the parent when it lets the child go or dies (a parent may adopt in its constructor).
    ViewController* parent_ = nullptr;
    // The container this controller is leaving, while the transition runs.
    std::weak_ptr<ViewController> leavingParent_;
    bool leaving_ = false;
    // parent_, or the container being left.
    ViewController* linkedParent() const;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    // A presentation made before this controller's view was in a window.
    bool presentationWaits_ = false;
    // The view left the window while a presented controller covered it.
    bool viewDetached_ = false;
    bool waitingAnimated_ = false;
    std::function<void()> waitingCompletion_;
};

}  // namespace kit
