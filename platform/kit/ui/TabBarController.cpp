/*
 * Keeps the tabs as child controllers and shows the view of one of them beneath a tab bar. The
 * selection is an index into the child list, so any change to that list has to work the index out
 * again. Taps come from the bar through tapped to setSelectedIndex, which swaps the views, runs
 * the appearance calls and then pushes the new state to the bar with refreshTabBar. Frames are set
 * later, when the root view's layout pass calls layoutContent.
 */
#include "platform/kit/ui/TabBarController.h"

#include <algorithm>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TabBar.h"
#include "platform/kit/ui/TabBarItem.h"

namespace kit {

namespace {

// The root view, which hands its layout pass to the controller. The owner pointer is raw, so the
// controller must call forget before it goes away.
class TabBarView : public View {
public:
    TabBarView(const Rect& frame, TabBarController* owner) : View(frame), owner_(owner) {}
    void layoutSubviews() override {
        if (owner_) owner_->layoutContent();
    }
    void forget() { owner_ = nullptr; }

private:
    TabBarController* owner_;
};

}  // namespace

TabBarController::TabBarController() = default;

TabBarController::~TabBarController() {
    // The view is shared and may outlive the controller; a late layout pass then finds a null
    // owner. Checking isViewLoaded first avoids creating a view just to destroy it.
    if (isViewLoaded())
        if (auto* v = dynamic_cast<TabBarView*>(view().get())) v->forget();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    const auto& tabs = childViewControllers();
    // The index is 0 even with no tabs, so the range check is what yields null for an empty
    // controller.
    return selected_ < tabs.size() ? tabs[selected_] : nullptr;
}

// Created on first use. bar_ must be assigned before refreshTabBar, which returns at once while it
// is null.
std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!bar_) {
        const Rect s = Screen::main().bounds();
        bar_ = std::make_shared<TabBar>(Rect(0, s.height() - TabBar::kHeight, s.width(), TabBar::kHeight));
        bar_->setOnSelect(weakCallback(*this, &TabBarController::tapped));
        refreshTabBar();
    }
    return bar_;
}

void TabBarController::loadView() {
    auto v = std::make_shared<TabBarView>(Screen::main().bounds(), this);
    v->setBackgroundColor(Color::white());
    setView(v);
    v->addSubview(tabBar());
    if (auto sel = selectedViewController()) {
        // Index 0 puts the tab's view underneath the bar added above.
        v->insertSubview(sel->view(), 0);
        sel->didMoveToParentViewController(this);
    }
    v->setNeedsLayout();
}

std::vector<std::shared_ptr<ViewController>> TabBarController::appearanceChildren() const {
    auto sel = selectedViewController();
    // Only the selected tab is reported, and asking does not force its view to load.
    if (!sel || !sel->isViewLoaded()) return {};
    return {sel};
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    std::vector<std::shared_ptr<ViewController>> tabs;
    for (auto& c : controllers) {
        if (!c || c.get() == this || std::find(tabs.begin(), tabs.end(), c) != tabs.end()) {
            log("TabBarController: a missing, repeated or self tab was left out");
            continue;
        }
        tabs.push_back(c);
    }
    // Read before the children change, because the index would then point at a different tab.
    auto oldSelected = selectedViewController();
    const bool onScreen = isVisible() || isAppearing();
    auto newSelected = oldSelected && std::find(tabs.begin(), tabs.end(), oldSelected) != tabs.end()
                           ? oldSelected
                           : (tabs.empty() ? nullptr : tabs.front());
    // The old tab hears that it is about to disappear while its view is still in place; the
    // matching end call comes after the views are swapped.
    if (oldSelected != newSelected && oldSelected && onScreen) oldSelected->beginAppearanceTransition(false, false);
    // Tabs that go away leave; the ones that stay keep their place in the new order.
    const auto old = childViewControllers();
    std::vector<std::shared_ptr<ViewController>> leaving;
    // Walks a copy of the child list, since removal alters the live one.
    for (auto& c : old) {
        if (std::find(tabs.begin(), tabs.end(), c) != tabs.end()) continue;
        c->willMoveToParentViewController(nullptr);
        if (c->isViewLoaded() && isViewLoaded() && c->view()->superviewPtr() == view().get())
            c->view()->removeFromSuperview();
        // Its links stay until it has heard viewDidDisappear below.
        removeChildKeepingLinks(*c);
        leaving.push_back(c);
    }
    for (auto& c : tabs) {
        // Tabs that were already children get no second round of parent callbacks.
        if (c->parentViewController().get() == this) continue;
        addChildViewController(c);
        c->didMoveToParentViewController(this);
    }
    // The child order must match tabs before the index is set. With A, B, C and B selected, a new
    // list of C, B keeps B and makes the index 1.
    reorderChildren(tabs);
    selected_ = 0;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i] == newSelected) selected_ = i;
    if (isViewLoaded() && newSelected) {
        auto nv = newSelected->view();
        if (nv->superviewPtr() != view().get()) view()->insertSubview(nv, 0);
        if (oldSelected != newSelected && onScreen) newSelected->beginAppearanceTransition(true, false);
    }
    // The old tab finishes disappearing before the new one finishes appearing, and only then do
    // leaving tabs lose their links to the parent.
    if (oldSelected != newSelected && oldSelected && onScreen) oldSelected->endAppearanceTransition();
    if (oldSelected != newSelected && newSelected && onScreen) newSelected->endAppearanceTransition();
    for (auto& c : leaving) endLeavingParent(*c);
    refreshTabBar();
}

bool TabBarController::setSelectedIndex(size_t index) {
    const auto& tabs = childViewControllers();
    if (index >= tabs.size()) {
        log("TabBarController: no tab %zu (there are %zu); selection unchanged", index, tabs.size());
        return false;
    }
    // Choosing the current tab again succeeds without any appearance calls.
    if (index == selected_) return true;
    finishPendingTransitions();
    auto old = selectedViewController();
    auto next = tabs[index];
    selected_ = index;
    // Before the view is loaded only the index changes; loadView later inserts whichever tab is
    // selected.
    if (isViewLoaded()) {
        const bool onScreen = isVisible() || isAppearing();
        auto v = view();
        auto nv = next->view();
        // The new view goes in before the old one comes out, with both begin calls between the two
        // steps and both end calls after them.
        if (nv->superviewPtr() != v.get()) v->insertSubview(nv, 0);
        if (onScreen) {
            if (old) old->beginAppearanceTransition(false, false);
            next->beginAppearanceTransition(true, false);
        }
        if (old && old->isViewLoaded() && old->view()->superviewPtr() == v.get()) old->view()->removeFromSuperview();
        if (onScreen) {
            if (old) old->endAppearanceTransition();
            next->endAppearanceTransition();
        }
    }
    refreshTabBar();
    // Status bar style and visibility are taken from the selected tab, so they need asking again.
    setNeedsStatusBarAppearanceUpdate();
    return true;
}

bool TabBarController::setSelectedViewController(const ViewController* controller) {
    const auto& tabs = childViewControllers();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].get() == controller) return setSelectedIndex(i);
    log("TabBarController: %s is not one of the tabs", controller ? controller->className().c_str() : "(none)");
    return false;
}

bool TabBarController::isTabBarHidden() const {
    auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController());
    if (!nav) return false;
    const auto& stack = nav->viewControllers();
    // Starts at 1 because the root was not pushed. One hiding controller anywhere above it is
    // enough, even if the top one does not ask for it.
    for (size_t i = 1; i < stack.size(); ++i)
        if (stack[i]->hidesBottomBarWhenPushed()) return true;
    return false;
}

void TabBarController::refreshTabBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& c : childViewControllers()) items.push_back(c->tabBarItem());
    bar_->setItems(std::move(items));
    // Follows setItems because the bar checks the index against its current items.
    bar_->setSelectedIndex(childViewControllers().empty() ? -1 : static_cast<long>(selected_));
    bar_->setHidden(isTabBarHidden());
    if (isViewLoaded()) view()->setNeedsLayout();
}

void TabBarController::layoutContent() {
    if (!isViewLoaded()) return;
    auto v = view();
    const Rect b = v->bounds();
    auto bar = tabBar();
    bar->setFrame(Rect(0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight));
    bar->setHidden(isTabBarHidden());
    if (auto sel = selectedViewController(); sel && sel->isViewLoaded() && sel->view()->superviewPtr() == v.get()) {
        Rect f = b;
        // A stack places its own content around the tab bar.
        const bool stack = dynamic_cast<NavigationController*>(sel.get()) != nullptr;
        // Other content runs under the bar only if it extends to the bottom edge and the bar is
        // translucent, or if the bar is hidden. Otherwise it stops above: a 568 high view leaves
        // 519.
        if (!stack && !bar->isHidden() &&
            !((sel->edgesForExtendedLayout() & RectEdge::Bottom) && bar->isTranslucent()))
            f = Rect(0, 0, b.width(), b.height() - TabBar::kHeight);
        sel->view()->setFrame(f);
        sel->view()->setNeedsLayout();
    }
    // Keeps the bar above the tab views, whatever order they were added in.
    v->bringSubviewToFront(bar.get());
}

void TabBarController::tapped(size_t index) {
    const auto& tabs = childViewControllers();
    if (index >= tabs.size()) return;
    // This copy keeps the controller alive while the callbacks run, even if one of them replaces
    // the tabs.
    auto c = tabs[index];
    if (shouldSelect_ && !shouldSelect_(*c)) return;
    setSelectedIndex(index);
    // Also runs when the tapped tab was already selected, so the owner can react to a repeated
    // tap.
    if (didSelect_) didSelect_(*c);
}

// Rotation follows the selected tab; the base class answers only when there are no tabs.
bool TabBarController::shouldAutorotate() const {
    if (auto sel = selectedViewController()) return sel->shouldAutorotate();
    return ViewController::shouldAutorotate();
}

unsigned TabBarController::supportedInterfaceOrientations() const {
    if (auto sel = selectedViewController()) return sel->supportedInterfaceOrientations();
    return ViewController::supportedInterfaceOrientations();
}

}  // namespace kit
