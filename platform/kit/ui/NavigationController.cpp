/*
 * Runs a stack of screens in which the list of child controllers is the stack, the last child
 * being on top. Push and pop change that list and the bar's items first, then arrange the views,
 * and leave the clean-up to a finish step that runs when the transition ends, or at once if the
 * stack is not on screen. A transition still under way is finished before the next change, so two
 * do not overlap. contentFrame decides the space for the top screen wherever its view is placed.
 */
#include "platform/kit/ui/NavigationController.h"

#include <algorithm>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/NavigationBar.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TabBarController.h"
#include "platform/kit/ui/TabBarItem.h"

namespace kit {

namespace {

// One setting for all navigation controllers in the process, not one per stack.
bool defersRotation = false;

constexpr double kStatusBarHeight = 20;

// The stack's root view: lays out the bar and the top controller's view.
class NavigationView : public View {
public:
    // The owner is a plain pointer. The view is shared and can outlive its controller, whose
    // destructor calls forget() so that later layout passes do nothing.
    NavigationView(const Rect& frame, NavigationController* owner) : View(frame), owner_(owner) {}
    void layoutSubviews() override {
        if (owner_) owner_->layoutContent();
    }
    void forget() { owner_ = nullptr; }

private:
    NavigationController* owner_;
};

}  // namespace

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    // The root only joins the list here; its view is put in place by loadView.
    if (root) addChildViewController(std::move(root));
}

NavigationController::~NavigationController() {
    if (isViewLoaded())
        if (auto* v = dynamic_cast<NavigationView*>(view().get())) v->forget();
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    const auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    // A presented controller covers the stack, so it wins over the top one.
    if (auto presented = presentedViewController()) return presented;
    return top;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    // Made on first use, which may be before the view is loaded. Stack changes made until then
    // skipped the bar, so it has to catch up with syncBar here.
    if (!bar_) {
        bar_ = std::make_shared<NavigationBar>(Rect(0, kStatusBarHeight, Screen::main().bounds().width(),
                                                    NavigationBar::kHeight));
        bar_->setOnBack(weakCallback(*this, [](NavigationController& self) { self.popViewController(true); }));
        syncBar();
    }
    return bar_;
}

void NavigationController::loadView() {
    auto v = std::make_shared<NavigationView>(Screen::main().bounds(), this);
    v->setBackgroundColor(Color::white());
    // Has to come before contentFrame is called below, which reads the bounds through view().
    setView(v);
    v->addSubview(navigationBar());
    if (auto top = topViewController()) {
        // Index 0 puts the screen beneath the bar. Controllers lower in the stack get no view
        // here; a pop inserts theirs when it is needed.
        v->insertSubview(top->view(), 0);
        // Sized now, not at the first layout pass: a screen that measures its view soon after
        // loading (while something presented over it keeps the stack from being laid out)
        // must see the space under the bar.
        top->view()->setFrame(contentFrame(*top));
        top->didMoveToParentViewController(this);
    }
    v->setNeedsLayout();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::appearanceChildren() const {
    auto top = topViewController();
    if (!top) return {};
    return {top};
}

void NavigationController::syncBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    // Stack order matters: the bar takes the last item as its top and the one before it as the
    // source of the back button.
    for (auto& c : childViewControllers()) items.push_back(c->sharedNavigationItem());
    bar_->setItems(std::move(items));
}

void NavigationController::stackChanged() {
    syncBar();
    if (isViewLoaded()) view()->setNeedsLayout();
    // The stack's tab item is that of its first controller, so a changed stack may mean a
    // different tab item.
    if (auto tab = tabBarController()) tab->refreshTabBar();
}

Rect NavigationController::contentFrame(const ViewController& top) const {
    const Rect b = const_cast<NavigationController*>(this)->view()->bounds();
    const unsigned edges = top.edgesForExtendedLayout();
    double y0 = 0, y1 = b.height();
    // The screen starts at the top only if the bar is hidden, or is translucent while the screen
    // extends under it. Otherwise, with a bar from 20 to 64 in a 480-point view and no tab bar,
    // the screen gets y = 64 and a height of 416.
    if (!barHidden_ && bar_ && !((edges & RectEdge::Top) && bar_->isTranslucent())) y0 = bar_->frame().maxY();
    if (auto tab = tabBarController(); tab && !tab->isTabBarHidden()) {
        auto tb = tab->tabBar();
        // Under a translucent tab bar only when both the screen and the stack extend there.
        const bool under = (edges & RectEdge::Bottom) && (edgesForExtendedLayout() & RectEdge::Bottom);
        if (!(under && tb->isTranslucent())) y1 -= TabBar::kHeight;
    }
    return Rect(0, y0, b.width(), std::max(0.0, y1 - y0));
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    auto v = view();
    const Rect b = v->bounds();
    const double status = Application::shared().isStatusBarHidden() ? 0 : kStatusBarHeight;
    auto bar = navigationBar();
    // The bar is placed before the screen because contentFrame reads the bar's frame.
    bar->setFrame(Rect(0, status, b.width(), NavigationBar::kHeight));
    bar->setHidden(barHidden_);
    if (auto top = topViewController(); top && top->isViewLoaded()) {
        auto tv = top->view();
        // During a push or pop the list changes before the views do, so the top controller's view
        // may not be in this view yet.
        if (tv->superviewPtr() == v.get()) tv->setFrame(contentFrame(*top));
    }
    v->bringSubviewToFront(bar.get());
}

bool NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) {
        log("NavigationController: asked to push nothing");
        return false;
    }
    // A pop still under way ends first: its controller then no longer counts as in the stack.
    finishPendingTransitions();
    // A controller can have one parent at a time, and pushing the stack onto itself would make it
    // its own child.
    if (controller->parentViewController() || controller->presentingViewController() || controller.get() == this) {
        log("NavigationController: %s is already in a stack or container; not pushed", controller->className().c_str());
        return false;
    }
    auto old = topViewController();
    addChildViewController(controller);
    AnimationLog::record("NavigationController.push", animated, animated ? kTransitionDuration : 0);
    stackChanged();
    // Without a loaded view the changed list is enough: loadView later inserts whichever view is
    // on top and tells its controller about the parent.
    if (!isViewLoaded()) return true;
    auto v = view();
    auto cv = controller->view();
    v->addSubview(cv);
    cv->setFrame(contentFrame(*controller));
    v->bringSubviewToFront(navigationBar().get());
    v->setNeedsLayout();
    // Fixed now and captured by the finish step, so each begun appearance transition gets its
    // matching end even if the stack's visibility changes in between.
    const bool onScreen = isVisible() || isAppearing();
    if (onScreen) {
        if (old) old->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    // Weak references, so a running transition does not keep the stack or its screens alive; the
    // finish step checks each one.
    std::weak_ptr<NavigationController> weakSelf = std::static_pointer_cast<NavigationController>(sharedController());
    std::weak_ptr<ViewController> weakOld = old, weakNew = controller;
    auto finish = [weakSelf, weakOld, weakNew, onScreen] {
        auto self = weakSelf.lock();
        auto o = weakOld.lock();
        auto n = weakNew.lock();
        // Still covered by the new top (it may have been popped again meanwhile).
        if (self && o && self->topViewController() != o && o->isViewLoaded() &&
            o->view()->superviewPtr() == self->view().get())
            o->view()->removeFromSuperview();
        if (onScreen) {
            if (o) o->endAppearanceTransition();
            if (n) n->endAppearanceTransition();
        }
        if (n && self) n->didMoveToParentViewController(self.get());
        if (self) self->setNeedsStatusBarAppearanceUpdate();
    };
    if (onScreen) runTransition(animated, finish);
    else finish();
    return true;
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    const auto& stack = childViewControllers();
    // The root is not popped: a stack of one stays as it is and the caller gets null.
    if (stack.size() < 2) return nullptr;
    auto popped = popToViewController(stack[stack.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    const auto& stack = childViewControllers();
    if (stack.empty()) return {};
    return popToViewController(stack.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* target,
                                                                                    bool animated) {
    finishPendingTransitions();
    // A copy, because the loop below removes children from the controller's own list while the old
    // top and the popped range are still needed.
    const auto stack = childViewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [target](auto& c) { return c.get() == target; });
    if (it == stack.end()) {
        log("NavigationController: pop to %s, which is not in the stack; nothing popped",
            target ? target->className().c_str() : "(none)");
        return {};
    }
    // Popping A, B, C, D to B yields C and D, so the former top is last. Popping to the current
    // top yields an empty list and changes nothing.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack.end());
    if (popped.empty()) return {};
    auto newTop = *it;
    auto old = stack.back();
    for (auto& c : popped) {
        c->willMoveToParentViewController(nullptr);
        // Leaves the stack now; its view and its links to this stack stay until the transition ends.
        removeChildKeepingLinks(*c);
    }
    AnimationLog::record("NavigationController.pop", animated, animated ? kTransitionDuration : 0);
    stackChanged();
    if (!isViewLoaded()) return popped;
    auto v = view();
    auto nv = newTop->view();
    // The finish step of a push takes the covered view out, so it usually has to go back in. It
    // goes beneath the leaving view, which stays visible until the transition ends.
    if (nv->superviewPtr() != v.get()) {
        if (old->isViewLoaded() && old->view()->superviewPtr() == v.get()) v->insertSubviewBelow(nv, old->view().get());
        else v->insertSubview(nv, 0);
    }
    nv->setFrame(contentFrame(*newTop));
    v->setNeedsLayout();
    const bool onScreen = isVisible() || isAppearing();
    if (onScreen) {
        // Only the old top and the new one get appearance calls; popped controllers between them
        // were covered already.
        old->beginAppearanceTransition(false, animated);
        newTop->beginAppearanceTransition(true, animated);
    }
    std::weak_ptr<ViewController> weakSelf = sharedController(), weakNew = newTop;
    // The popped controllers are captured strongly, unlike in a push: they have left the list, and
    // this may be what keeps them alive until their views are removed and their parent links
    // ended.
    auto finish = [weakSelf, weakNew, popped, onScreen] {
        auto self = weakSelf.lock();
        auto n = weakNew.lock();
        for (auto& c : popped)
            if (c->isViewLoaded() && self && self->isViewLoaded() && c->view()->superviewPtr() == self->view().get())
                c->view()->removeFromSuperview();
        if (onScreen) {
            popped.back()->endAppearanceTransition();
            if (n) n->endAppearanceTransition();
        }
        // Comes after the appearance calls, so the controllers still have their links to this
        // stack while those run.
        for (auto& c : popped) endLeavingParent(*c);
        if (self) self->setNeedsStatusBarAppearanceUpdate();
    };
    if (onScreen) runTransition(animated, finish);
    else finish();
    return popped;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    AnimationLog::record("NavigationController.setNavigationBarHidden", animated,
                         animated ? kTransitionDuration : 0);
    if (barHidden_ == hidden) return;
    barHidden_ = hidden;
    if (isViewLoaded()) {
        view()->setNeedsLayout();
        // Laid out at once as well as requested, so the frames are already right when the call
        // returns.
        layoutContent();
    }
}

std::shared_ptr<TabBarItem> NavigationController::tabBarItem() {
    const auto& stack = childViewControllers();
    // Taken from the root, so pushing further screens does not change the tab's item.
    if (!stack.empty()) return stack.front()->tabBarItem();
    return ViewController::tabBarItem();
}

void NavigationController::setDefersRotationToTopController(bool defers) { defersRotation = defers; }

bool NavigationController::defersRotationToTopController() { return defersRotation; }

bool NavigationController::shouldAutorotate() const {
    // With deferral on, the top screen decides; an empty stack falls back to the base class's
    // answer, as it does for the orientations below.
    if (defersRotation)
        if (auto top = topViewController()) return top->shouldAutorotate();
    return ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    if (defersRotation)
        if (auto top = topViewController()) return top->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

}  // namespace kit
