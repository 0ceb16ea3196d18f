/*
 * Turns off extended layout once the view loads, and sets one kit-wide rotation switch.
 */
#include "app/base/BaseNavigationController.h"

void BaseNavigationController::viewDidLoad() {
    kit::NavigationController::viewDidLoad();
    setEdgesForExtendedLayout(kit::RectEdge::None);
}

void UINavigationControllerAutorotate::install() { kit::NavigationController::setDefersRotationToTopController(true); }
