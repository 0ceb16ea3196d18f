#pragma once
// Tabs of controllers over a tab bar. Selecting a tab swaps the views and
// runs the appearance callbacks of the two controllers at once (tab switches
// do not animate). The tab bar hides while the selected tab is a navigation
// stack whose pushed controllers ask to hide the bottom bar.

#include <functional>
#include <memory>
#include <vector>

#include "platform/kit/ui/ViewController.h"

namespace kit {

class TabBar;

class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    // Replaces the tabs; the selection stays where it was when it still exists, else the first.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    size_t selectedIndex() const { return selected_; }
    // Out of range is refused (false) and leaves the selection.
    bool setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    bool setSelectedViewController(const ViewController* controller);

    std::shared_ptr<TabBar> tabBar();
    // Hidden while the selected stack's pushed controllers hide the bottom bar.
    bool isTabBarHidden() const;

    // Asked before a tap selects a tab; told after.
    void setShouldSelect(std::function<bool(ViewController&)> f) { shouldSelect_ = std::move(f); }
    void setOnDidSelect(std::function<void(ViewController&)> f) { didSelect_ = std::move(f); }

    std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const override { return selectedViewController(); }
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override { return selectedViewController(); }
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    void loadView() override;
    void layoutContent();
    // Tab bar items and visibility follow the tabs (their stacks call it when they change).
    void refreshTabBar();

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void tapped(size_t index);
    std::shared_ptr<TabBar> bar_;
    size_t selected_ = 0;
    std::function<bool(ViewController&)> shouldSelect_;
    std::function<void(ViewController&)> didSelect_;
};

}  // namespace kit
