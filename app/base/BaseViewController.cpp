/*
 * Sets the layout edges and status bar on load, and keeps a stored copy of the title to refill the
 * navigation item.
 */
#include "app/base/BaseViewController.h"

#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/NavigationItem.h"

void BaseViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setEdgesForExtendedLayout(kit::RectEdge::None);
    kit::Application::shared().setStatusBarStyle(kit::StatusBarStyle::LightContent);
}

void BaseViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // Once a title is stored, title() is no longer read.
    if (titString_)
        navigationItem().setTitle(*titString_);
    else
        titString_ = title();
}

void BaseViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    navigationItem().setTitle("");
}
