/*
 * Remembers one waiting overlay for each controller in a map and shows or hides it on request.
 * Showing replaces the remembered overlay, and hiding looks it up and leaves the record in place.
 * Hints are built afresh each time and never enter the map. The map has no lock, so callers must
 * keep to one thread.
 */
#include "app/base/UIViewControllerHUD.h"

#include <cmath>
#include <limits>
#include <map>

#include "app/base/AppDelegate.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/Window.h"

namespace {

using Key = std::weak_ptr<kit::Responder>;
// The weak key does not keep a controller alive, while the overlay is held strongly. Ordering by
// owner stays valid after a controller is gone; comparing the locked pointers would not.
std::map<Key, std::shared_ptr<kit::ProgressOverlay>, std::owner_less<Key>> gHuds;

// Records of controllers that are gone go with them.
void prune() {
    for (auto it = gHuds.begin(); it != gHuds.end();)
        it = it->first.expired() ? gHuds.erase(it) : std::next(it);
}

// The cast only serves to get a non-const weak pointer. The key is empty when no shared pointer
// owns the controller.
Key keyOf(const kit::ViewController& controller) {
    return const_cast<kit::ViewController&>(controller).weak_from_this();
}

}  // namespace

std::shared_ptr<kit::ProgressOverlay> UIViewControllerHUD::HUD(const kit::ViewController& controller) {
    auto it = gHuds.find(keyOf(controller));
    return it == gHuds.end() ? nullptr : it->second;
}

void UIViewControllerHUD::setHUD(kit::ViewController& controller, std::shared_ptr<kit::ProgressOverlay> hud) {
    // Done on each set, the one place where the map grows.
    prune();
    Key key = keyOf(controller);
    if (key.expired()) return;  // not held by anyone: nothing to attach to
    if (hud)
        gHuds[key] = std::move(hud);
    else
        gHuds.erase(key);
}

void UIViewControllerHUD::showHudInView(kit::ViewController& controller, kit::View& view, const std::string& hint) {
    // A new wait takes the place of the last one: an earlier overlay left up
    // would keep blocking the view with no way to hide it.
    if (auto previous = HUD(controller)) {
        previous->hide(false);
        previous->removeFromSuperview();
    }
    auto hud = std::make_shared<kit::ProgressOverlay>(view);
    hud->setLabelText(hint);
    view.addSubview(hud);
    hud->show(true);
    setHUD(controller, hud);
}

void UIViewControllerHUD::hideHud(kit::ViewController& controller) {
    if (auto hud = HUD(controller)) hud->hide(true);
}

double UIViewControllerHUD::hintOffset() {
    double height = kit::Screen::main().bounds().size.height;
    // Doubles near 568 lie further apart than epsilon, so this amounts to an exact comparison.
    return std::fabs(height - 568) < std::numeric_limits<double>::epsilon() ? 200 : 150;
}

void UIViewControllerHUD::showHint(kit::ViewController& controller, const std::string& hint) {
    showHint(controller, hint, 0);
}

void UIViewControllerHUD::showHint(kit::ViewController&, const std::string& hint, float yOffset) {
    auto delegate = AppDelegate::current();
    std::shared_ptr<kit::Window> window = delegate ? delegate->window() : nullptr;
    // The key window is the fallback; with neither window the hint is dropped.
    if (!window) window = kit::Application::shared().keyWindow();
    if (!window) return;
    auto hud = std::make_shared<kit::ProgressOverlay>(*window);
    // The hint takes no touches, so the screen below stays usable.
    hud->setUserInteractionEnabled(false);
    hud->setMode(kit::ProgressOverlayMode::Text);
    hud->setLabelText(hint);
    hud->setMargin(kHintMargin);
    hud->setYOffset(hintOffset() + yOffset);
    // Nothing remembers a hint, so it must leave the window by itself after the delayed hide
    // below.
    hud->setRemoveFromSuperViewOnHide(true);
    window->addSubview(hud);
    hud->show(true);
    hud->hide(true, kHintSeconds);
}
