/*
 * Carries a screen through loading its view, appearing and disappearing, living inside containers
 * and covering a window modally. A modal transition has two halves: links and "will" callbacks
 * change at once, while "did" callbacks, cleanup and the completion wait as a closure in a list
 * shared by all controllers, until a main loop timer runs it. Presenting and dismissing first
 * flush that list, because their checks read links those closures may still change. Modal links
 * belong to the outermost ancestor, so a call on a nested child acts for its whole container.
 * Ownership runs downward, to children and presented controllers; links back up are raw or weak.
 */
#include "platform/kit/ui/ViewController.h"
#include "platform/kit/ui/TypeName.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TabBarItem.h"
#include "platform/kit/ui/Window.h"

namespace kit {

namespace {

// Transitions waiting for their end on the main loop, oldest first. Main thread only.
struct PendingTransition {
    // Finds the entry again when its timer fires; a position or iterator would go stale as other
    // entries are erased.
    unsigned long id;
    // Kept so that finishPendingTransitions can tell whether the timer is still due, and cancel
    // it.
    CancelToken token;
    std::function<void()> finish;
};
std::vector<PendingTransition>& pending() {
    static std::vector<PendingTransition> list;
    return list;
}
unsigned long nextTransitionId = 1;

}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // Someone else may still hold a child, and its raw parent_ would then point at a destroyed
    // container.
    for (auto& child : children_) child->parent_ = nullptr;
}

// Null while the constructor runs, or when no shared pointer owns the controller; callers that
// need a lasting reference have to allow for that.
std::shared_ptr<ViewController> ViewController::sharedController() {
    return std::static_pointer_cast<ViewController>(weak_from_this().lock());
}

std::string ViewController::className() const {
    // typeid on a polymorphic object gives the dynamic type, so a subclass reports its own name
    // here without overriding anything.
    return unqualifiedTypeName(typeid(*this));
}

// ---- the view

std::shared_ptr<View> ViewController::view() {
    loadViewIfNeeded();
    return view_;
}

void ViewController::loadViewIfNeeded() {
    // loadingView_ stops recursion: a loadView that calls view() before setting one gets null back
    // instead of starting a second load.
    if (view_ || loadingView_) return;
    loadingView_ = true;
    loadView();
    // Covers an override of loadView that set nothing, so viewDidLoad can count on a view.
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    // Cleared before viewDidLoad, where view_ is already set and view() simply returns it.
    loadingView_ = false;
    viewDidLoad();
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view) return;
    // The old view must stop routing events to this controller. It is not taken out of its
    // superview here; that stays with the caller.
    if (view_) view_->setNextResponderOverride({});
    view_ = std::move(view);
    // The view gets only a weak link back, since the controller already owns the view and two
    // strong links would keep both alive forever.
    if (view_) view_->setNextResponderOverride(weak_from_this());
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().bounds())); }

// ---- appearance

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // Only the two states already heading on screen are ignored. A controller caught in
        // Disappearing turns round: it hears viewWillAppear, and viewDidDisappear is skipped for
        // the interrupted transition.
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
        // The state changes before any callback, so a repeated call made from inside
        // viewWillAppear is ignored.
        appearance_ = Appearance::Appearing;
        // Remembered because endAppearanceTransition takes no argument, yet passes the same flag
        // to the "did" callback.
        transitionAnimated_ = animated;
        loadViewIfNeeded();
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Asked for after this controller's own callback, so child views added in viewWillAppear are
    // included. The list is a separate copy holding references, so callbacks may change children_
    // during the loop.
    for (auto& child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

// The current state picks the callback. With no transition under way it returns before reaching
// the children, so a stray call has no effect on them either.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        return;
    }
    for (auto& child : appearanceChildren()) child->endAppearanceTransition();
}

std::vector<std::shared_ptr<ViewController>> ViewController::appearanceChildren() const {
    std::vector<std::shared_ptr<ViewController>> out;
    // Reads view_ directly, here and for each child, so that asking who is shown never triggers a
    // load.
    if (!view_) return out;
    for (auto& child : children_)
        if (child->view_ && child->view_->isDescendantOf(view_.get())) out.push_back(child);
    return out;
}

// Only queues the closure; earlier transitions are left alone, which is why presentViewController
// and dismissViewController call finishPendingTransitions themselves beforehand.
void ViewController::runTransition(bool animated, std::function<void()> finish) {
    const unsigned long id = nextTransitionId++;
    auto token = RunLoop::main().after(animated ? kTransitionDuration : 0, [id] {
        auto& list = pending();
        auto it = std::find_if(list.begin(), list.end(), [id](const PendingTransition& p) { return p.id == id; });
        // The entry is gone when finishPendingTransitions has already run it, so a closure runs at
        // most once.
        if (it == list.end()) return;
        // Moved out and erased before the call, because the closure may start another transition;
        // that push could reallocate the list and invalidate the iterator.
        auto fn = std::move(it->finish);
        list.erase(it);
        fn();
    });
    pending().push_back({id, token, std::move(finish)});
}

void ViewController::finishPendingTransitions() {
    // Runs closures oldest first, without waiting for their timers. The list is read afresh on
    // each pass, so a transition queued by one of these closures is finished here too.
    while (!pending().empty()) {
        auto p = std::move(pending().front());
        // Removed before it runs, so a closure that presents or dismisses, and so re-enters this
        // function, does not meet its own entry again.
        pending().erase(pending().begin());
        // A timer the main loop dropped (a reset) belongs to a run that is over.
        if (!p.token.pending()) continue;
        p.token.cancel();
        p.finish();
    }
}

// ---- title and bars

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    // This creates the navigation item if there is none. The tab bar item is updated only if it
    // exists; one made later by tabBarItem() starts from title_.
    navigationItem().setTitle(title);
    if (tabBarItem_) tabBarItem_->setTitle(title);
}

NavigationItem& ViewController::navigationItem() { return *sharedNavigationItem(); }

std::shared_ptr<NavigationItem> ViewController::sharedNavigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_, nullptr);
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) {
    tabBarItem_ = std::move(item);
    if (auto tab = tabBarController()) tab->refreshTabBar();
}

void ViewController::setEdgesForExtendedLayout(unsigned e) {
    edges_ = e;
    // Every loaded ancestor is told, not just the direct parent, since an outer container may also
    // lay out its content by these edges.
    for (ViewController* p = parent_; p; p = p->parent_)
        if (p->view_) p->view_->setNeedsLayout();
}

// ---- status bar

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    // Starts at the outermost controller. If its view is not in a window, the search moves to its
    // presenter's outermost controller, and ends quietly when there is no presenter left.
    for (const ViewController* c = rootAncestor(); c;) {
        if (c->view_) {
            if (auto w = c->view_->window()) {
                w->updateStatusBarAppearance();
                return;
            }
        }
        auto presenter = c->presenting_.lock();
        c = presenter ? presenter->rootAncestor() : nullptr;
    }
}

// ---- containment

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    // Starting at this controller and walking up catches a loop: with A holding B, adding A to B
    // finds A on the second step and refuses. A loop would make rootAncestor run forever.
    for (ViewController* p = this; p; p = p->parent_) {
        if (p == child.get()) {
            log("ViewController: %s cannot be a child of its own descendant", child->className().c_str());
            return;
        }
    }
    // Adding a child twice does nothing, and willMoveToParentViewController is not repeated.
    if (child->parent_ == this) return;
    // The old parent lets go first, so the child hears didMoveToParentViewController(nullptr)
    // before it hears willMoveToParentViewController for this one.
    if (child->parent_) child->removeFromParentViewController();
    // Adopted while it was still leaving another container: that link ends here.
    child->leavingParent_.reset();
    // With the flag down, a later endLeavingParent from the old container's transition returns
    // early, and the child is not told it has no parent.
    child->leaving_ = false;
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    if (!parent) return;
    auto keep = sharedController();  // the parent's list may hold the last reference
    auto& list = parent->children_;
    std::erase_if(list, [this](const std::shared_ptr<ViewController>& c) { return c.get() == this; });
    parent_ = nullptr;
    // Sent last, when the parent's list and parent_ already agree that the child is out.
    didMoveToParentViewController(nullptr);
}

void ViewController::removeChildKeepingLinks(ViewController& child) {
    if (child.parent_ != this) return;
    auto keep = child.sharedController();  // the list may hold the last reference
    std::erase_if(children_, [&child](const std::shared_ptr<ViewController>& c) { return c.get() == &child; });
    child.parent_ = nullptr;
    // Weak, so a child on its way out does not keep its old container alive.
    child.leavingParent_ = sharedController();
    child.leaving_ = true;
}

void ViewController::endLeavingParent(ViewController& child) {
    if (!child.leaving_) return;
    // Cleared before the callback, so calling this again for the same removal does nothing.
    child.leaving_ = false;
    child.leavingParent_.reset();
    if (!child.parent_) child.didMoveToParentViewController(nullptr);
}

ViewController* ViewController::linkedParent() const {
    if (parent_) return parent_;
    // The container outlives the transition's end in every path that keeps this link;
    // a container already gone simply leaves no link.
    return leaving_ ? leavingParent_.lock().get() : nullptr;
}

void ViewController::reorderChildren(const std::vector<std::shared_ptr<ViewController>>& order) {
    // A wrong count or a controller that is not a child leaves the present order untouched.
    if (order.size() != children_.size()) return;
    for (auto& c : order)
        if (std::find(children_.begin(), children_.end(), c) == children_.end()) return;
    children_ = order;
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    auto* p = linkedParent();
    return p ? p->sharedController() : nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (ViewController* p = linkedParent(); p; p = p->linkedParent())
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return std::static_pointer_cast<NavigationController>(nav->sharedController());
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (ViewController* p = linkedParent(); p; p = p->linkedParent())
        if (auto* tab = dynamic_cast<TabBarController*>(p))
            return std::static_pointer_cast<TabBarController>(tab->sharedController());
    return nullptr;
}

// Follows linkedParent, so a controller still leaving a container resolves to that container's
// root until the transition ends.
ViewController* ViewController::rootAncestor() {
    ViewController* c = this;
    while (auto* p = c->linkedParent()) c = p;
    return c;
}

const ViewController* ViewController::rootAncestor() const {
    return const_cast<ViewController*>(this)->rootAncestor();
}

// ---- modal presentation

std::shared_ptr<ViewController> ViewController::presentedViewController() const { return rootAncestor()->presented_; }

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    return rootAncestor()->presenting_.lock();
}

bool ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    ViewController* ctx = rootAncestor();
    if (!controller) {
        log("ViewController: %s was asked to present nothing", className().c_str());
        return false;
    }
    // A presentation or dismissal still under way ends first, so the checks see where things stand.
    finishPendingTransitions();
    // A waiting presentation also sets presented_, so it blocks a second one just as a visible one
    // does.
    if (ctx->presented_) {
        log("Warning: attempt to present %s on %s which is already presenting %s", controller->className().c_str(),
            ctx->className().c_str(), ctx->presented_->className().c_str());
        return false;
    }
    if (controller->presenting_.lock() || controller->parent_ || controller.get() == ctx) {
        log("Warning: attempt to present %s on %s: it is already presented or inside a container",
            controller->className().c_str(), ctx->className().c_str());
        return false;
    }
    auto context = ctx->sharedController();
    Window* window = ctx->view_ ? ctx->view_->window() : nullptr;
    if (!window) {
        // The wait needs a shared reference to the presenter, because the link back to it is weak.
        if (!context) {
            log("Warning: attempt to present %s on %s, which is not held by anyone", controller->className().c_str(),
                ctx->className().c_str());
            return false;
        }
        // Not on screen yet (presenting from viewDidLoad): wait for the window.
        ctx->presented_ = controller;
        controller->presenting_ = context;
        controller->beingPresented_ = true;
        // Marks links that are set up without anything shown. Either runWaitingPresentation or
        // dismissChain takes the flag down again.
        ctx->presentationWaits_ = true;
        ctx->waitingAnimated_ = animated;
        ctx->waitingCompletion_ = std::move(completion);
        return true;
    }
    ctx->presented_ = controller;
    controller->presenting_ = context;
    controller->beingPresented_ = true;
    // May load the view and run viewDidLoad. The links are already set, so the presenter can be
    // asked for there, and a presentation made there waits, as this view has no window yet.
    auto v = controller->view();
    v->setFrame(window->bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Placed directly above the presenter's view, so other window content that lies over the
    // presenter stays on top.
    if (ctx->view_->superviewPtr() == window) window->insertSubviewAbove(v, ctx->view_.get());
    else window->addSubview(v);
    AnimationLog::record("ViewController.present", animated, animated ? kTransitionDuration : 0);
    ctx->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);

    std::weak_ptr<ViewController> weakCtx = context, weakPresented = controller;
    // Weak captures, so a queued transition does not keep either controller alive. The completion
    // runs even if both are gone.
    runTransition(animated, [weakCtx, weakPresented, completion] {
        auto presenter = weakCtx.lock();
        auto presented = weakPresented.lock();
        if (presented) presented->beingPresented_ = false;
        // Full screen: the presenter's view leaves the window until the dismissal (a view some
        // other view holds stays where it is, covered).
        if (presenter && presented && presenter->presented_ == presented && presenter->view_ &&
            presenter->view_->superviewPtr() == presented->view_->superviewPtr()) {
            presenter->view_->removeFromSuperview();
            // Tells dismissChain to put the view back. A view that stayed in place leaves this
            // false and is not inserted again.
            presenter->viewDetached_ = true;
        }
        if (presenter) presenter->endAppearanceTransition();
        if (presented) {
            presented->endAppearanceTransition();
            presented->setNeedsStatusBarAppearanceUpdate();
        }
        if (completion) completion();
        // One the presented screen made while its view loaded.
        if (presented) presented->runWaitingPresentation();
    });
    return true;
}

bool ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    // Comes before rootAncestor, since the end of a transition may change parent and presenter
    // links.
    finishPendingTransitions();
    ViewController* ctx = rootAncestor();
    std::shared_ptr<ViewController> presenter;
    // What the context itself presents goes first. If A presents B and B presents C, calling this
    // on B or on C removes only C, while calling it on A removes both.
    if (ctx->presented_) presenter = ctx->sharedController();
    else presenter = ctx->presenting_.lock();
    if (!presenter || !presenter->presented_) {
        log("ViewController: %s has nothing to dismiss", className().c_str());
        return false;
    }
    presenter->dismissChain(animated, std::move(completion));
    return true;
}

void ViewController::runWaitingPresentation() {
    if (!presentationWaits_ || !presented_) return;
    presentationWaits_ = false;
    auto controller = presented_;
    auto completion = std::move(waitingCompletion_);
    waitingCompletion_ = nullptr;
    // The provisional links are undone because presentViewController would refuse a controller
    // that already has a presenter. The local reference keeps it alive in between, and if there is
    // still no window it goes back to waiting.
    presented_.reset();
    controller->presenting_.reset();
    controller->beingPresented_ = false;
    presentViewController(controller, waitingAnimated_, std::move(completion));
}

void ViewController::dismissChain(bool animated, std::function<void()> completion) {
    if (presentationWaits_) {
        // It never showed: it only leaves, and the completion still comes after a turn of the loop.
        presentationWaits_ = false;
        // The completion of the presentation that never ran is dropped; only the one given to the
        // dismissal is called.
        waitingCompletion_ = nullptr;
        auto presented = presented_;
        presented_.reset();
        presented->presenting_.reset();
        presented->beingPresented_ = false;
        runTransition(false, [completion] {
            if (completion) completion();
        });
        return;
    }
    std::vector<std::shared_ptr<ViewController>> chain;
    // Ordered from the lowest presented controller up: for A presenting B presenting C, A builds
    // {B, C}. The reverse loops below therefore work from the top screen down.
    for (auto c = presented_; c; c = c->presented_) chain.push_back(c);
    Window* window = nullptr;
    // Searched from the top, because a covered controller's view may have left the window.
    for (auto it = chain.rbegin(); it != chain.rend() && !window; ++it)
        if ((*it)->view_) window = (*it)->view_->window();
    // Set before the callbacks, so that viewWillDisappear can see isBeingDismissed() as true.
    for (auto& c : chain) c->beingDismissed_ = true;
    if (window && view_ && viewDetached_) {
        // The window's size may have changed while this view was out of it.
        view_->setFrame(window->bounds());
        window->insertSubviewBelow(view_, chain.front()->view_.get());
    }
    viewDetached_ = false;
    AnimationLog::record("ViewController.dismiss", animated, animated ? kTransitionDuration : 0);
    // Covered controllers are already Disappeared and ignore this. With A, B and C, only C hears
    // viewWillDisappear, then A hears viewWillAppear, and B hears nothing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
    beginAppearanceTransition(true, animated);

    std::weak_ptr<ViewController> weakSelf = sharedController();
    // The chain is captured by strong references on purpose: once the presented_ links are reset,
    // it may be all that keeps these controllers alive until their last callbacks.
    runTransition(animated, [weakSelf, chain, completion] {
        auto self = weakSelf.lock();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto& c = *it;
            if (c->view_ && c->view_->window()) c->view_->removeFromSuperview();
            c->presented_.reset();
            c->beingDismissed_ = false;
        }
        // Cleared before the "did" callbacks, so a new presentation started from this controller's
        // viewDidAppear is not refused as a second one.
        if (self) self->presented_.reset();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearanceTransition();
        // Their presenter stays theirs until they heard viewDidDisappear.
        for (auto& c : chain) c->presenting_.reset();
        if (self) {
            self->endAppearanceTransition();
            self->setNeedsStatusBarAppearanceUpdate();
        }
        if (completion) completion();
    });
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    // Without a superview, events pass to the parent, then to the presenter. parent_ is used
    // rather than linkedParent, so a container being left is not part of this route.
    if (view_ && view_->superviewPtr()) return view_->superview();
    if (parent_) return parent_->sharedController();
    return presenting_.lock();
}

}  // namespace kit
