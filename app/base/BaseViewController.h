#pragma once
// The screen every page of the shell and the monitoring tab stands on: light
// status bar, content below the bars, and a title taken at the first
// appearance, restored at every appearance and cleared on the way out so a
// screen pushed over it shows a back button without text.

#include <optional>
#include <string>

#include "platform/kit/ui/ViewController.h"

class BaseViewController : public kit::ViewController {
public:
    using kit::ViewController::ViewController;

    const std::optional<std::string>& titString() const { return titString_; }
    void setTitString(std::optional<std::string> title) { titString_ = std::move(title); }

    kit::StatusBarStyle preferredStatusBarStyle() const override { return kit::StatusBarStyle::LightContent; }
    bool prefersStatusBarHidden() const override { return false; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::optional<std::string> titString_;
};
