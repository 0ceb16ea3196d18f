#pragma once
// A stack of controllers under a navigation bar. The top controller's view
// fills the content area: below the bar unless the controller extends its
// view under a translucent bar, above the tab bar likewise. Pushing and
// popping run the appearance callbacks of the two controllers involved (only
// while the navigation controller itself is on screen) and keep the bar's
// items in step with the stack. The bar's back button pops.

#include <memory>
#include <vector>

#include "platform/kit/ui/ViewController.h"

namespace kit {

class NavigationBar;

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return childViewControllers(); }
    std::shared_ptr<ViewController> topViewController() const;
    // The controller presented over the top one, if any, else the top one.
    std::shared_ptr<ViewController> visibleViewController() const;

    // A controller that is already in a stack or a container is refused (false).
    bool pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The controller popped; none when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    // The controllers popped, bottom first; none when the target is not in the stack.
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* target, bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // The stack decides the status bar's style itself; whether it hides, the top controller says.
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override {
        return topViewController();
    }

    // The root's tab bar item stands for the stack.
    std::shared_ptr<TabBarItem> tabBarItem() override;

    // Rotation: by default the stack answers for itself. With deferring on (process wide),
    // every navigation controller answers what its top controller answers.
    static void setDefersRotationToTopController(bool defers);
    static bool defersRotationToTopController();
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

    void loadView() override;
    // Places the bar and the top controller's view.
    void layoutContent();

protected:
    std::vector<std::shared_ptr<ViewController>> appearanceChildren() const override;

private:
    void syncBar();
    void stackChanged();
    Rect contentFrame(const ViewController& top) const;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
};

}  // namespace kit
