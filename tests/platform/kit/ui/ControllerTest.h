/*
 * Probes made by one fixture share a single event vector, so a test reads the order of callbacks
 * across several screens from one list, as entries like "A.load" or "C.willAppear". SetUp makes
 * that vector afresh and clears the static settings, probe() hands the vector to the screens it
 * makes, and buildShell() places two of them in stacks under tabs. What differs between tests is
 * set through a probe's public fields, without further subclasses. buildShell() must run after
 * SetUp, since it needs the log, the window and the driver.
 */
#pragma once
// The fixture of the controller suites (ViewController, NavigationController, its bar,
// TabBarController, Appearance): a screen that writes down every callback it hears, and a
// shell of tabs of stacks on the window.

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
#include "tests/platform/kit/ui/UiTest.h"

namespace kit::controllertest {

using Events = std::vector<std::string>;

// A screen that writes down every callback it hears.
class Probe : public ViewController {
public:
    Probe(std::string name, std::shared_ptr<Events> log) : name_(std::move(name)), log_(std::move(log)) {}
    // The entry is written before the hook runs, so whatever onLoad sets off is listed after
    // "A.load".
    void viewDidLoad() override {
        log_->push_back(name_ + ".load");
        if (onLoad) onLoad(*this);
    }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    // One hook serves both halves of a disappearance; the string "will" or "did" tells it which
    // half is running.
    void viewWillDisappear(bool) override {
        log_->push_back(name_ + ".willDisappear");
        if (onDisappear) onDisappear(*this, "will");
    }
    void viewDidDisappear(bool) override {
        log_->push_back(name_ + ".didDisappear");
        if (onDisappear) onDisappear(*this, "did");
    }
    // A null parent means the screen has left its container. The entry is opt-in, so tests that
    // compare whole event lists do not meet it unless they set logLeaving.
    void didMoveToParentViewController(ViewController* parent) override {
        if (!parent && logLeaving) log_->push_back(name_ + ".leftParent");
    }
    void touchesBegan(const Touches&) override { log_->push_back(name_ + ".touch"); }
    // Logging does not consume the event: the base class still gets it and handles it as it would
    // for a plain screen.
    void routerEvent(const std::string& name, const RouterUserInfo& info) override {
        log_->push_back(name_ + ".router:" + name);
        ViewController::routerEvent(name, info);
    }
    StatusBarStyle preferredStatusBarStyle() const override { return style; }
    bool prefersStatusBarHidden() const override { return hideStatusBar; }
    bool shouldAutorotate() const override { return rotates; }
    unsigned supportedInterfaceOrientations() const override { return orientations; }

    // Both hooks may stay empty. Each receives the probe itself, so a hook need not capture a
    // shared_ptr to its own probe, which would keep it alive for ever.
    std::function<void(Probe&)> onLoad;
    std::function<void(Probe&, const std::string& when)> onDisappear;
    bool logLeaving = false;
    StatusBarStyle style = StatusBarStyle::Default;
    bool hideStatusBar = false;
    bool rotates = true;
    unsigned orientations = InterfaceOrientationMask::AllButUpsideDown;

private:
    std::string name_;
    std::shared_ptr<Events> log_;
};

// A stack class of the application's own, for styles set only inside it.
class ShellNavigationController : public NavigationController {
public:
    using NavigationController::NavigationController;
    StatusBarStyle preferredStatusBarStyle() const override { return StatusBarStyle::LightContent; }
};

class ControllerTest : public UiTest {
public:
    // Appearance and the rotation flag are static, so values left by an earlier test would
    // otherwise reach this one.
    void SetUp() override {
        UiTest::SetUp();
        Appearance::reset();
        NavigationController::setDefersRotationToTopController(false);
        log = std::make_shared<Events>();
    }
    void TearDown() override {
        Appearance::reset();
        UiTest::TearDown();
    }
    std::shared_ptr<Probe> probe(const std::string& name) { return std::make_shared<Probe>(name, log); }

    // Window -> tab bar controller -> [stack of A, stack of C]; on screen.
    void buildShell() {
        // The log is not cleared here: entries written while the shell comes up stay ahead of
        // those from the test's own steps.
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
    std::shared_ptr<Events> log;
    std::shared_ptr<Probe> a, c;
    std::shared_ptr<NavigationController> nav1, nav2;
    std::shared_ptr<TabBarController> tabs;
};

}  // namespace kit::controllertest
