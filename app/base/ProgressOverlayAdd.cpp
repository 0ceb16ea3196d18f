/*
 * Puts overlays on a host view, either the caller's or the key window. Messages with an icon hide
 * themselves on a delay, while the waiting message is handed back to the caller, who decides when
 * it ends.
 */
#include "app/base/ProgressOverlayAdd.h"

#include "platform/kit/runtime/Log.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Window.h"

namespace {

// The result can be null when there is no key window, so both callers check it before adding an
// overlay.
std::shared_ptr<kit::View> hostFor(kit::View* view) {
    if (view) return view->sharedView();
    return kit::Application::shared().keyWindow();
}

}  // namespace

void ProgressOverlayAdd::show(const std::string& text, const std::string& icon, kit::View* view) {
    auto host = hostFor(view);
    if (!host) {
        kit::log("no view to show \"%s\" on", text.c_str());
        return;
    }
    auto overlay = kit::ProgressOverlay::showAddedTo(*host, true);
    overlay->setLabelText(text);
    // For "error.png" the image name becomes "OverlayIcons.bundle/error.png".
    overlay->setCustomView(
        std::make_shared<kit::ImageView>(kit::Image::named(std::string(kIconFolder) + "/" + icon)));
    overlay->setMode(kit::ProgressOverlayMode::CustomView);
    // Set before hide is called, so the overlay is already marked for removal when the delayed
    // hide runs.
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->hide(true, kIconOverlayTime);
}

void ProgressOverlayAdd::showError(const std::string& text, kit::View* view) { show(text, "error.png", view); }

void ProgressOverlayAdd::showSuccess(const std::string& text, kit::View* view) { show(text, "success.png", view); }

std::shared_ptr<kit::ProgressOverlay> ProgressOverlayAdd::showMessag(const std::string& text, kit::View* view) {
    auto host = hostFor(view);
    if (!host) {
        kit::log("no view to show \"%s\" on", text.c_str());
        return nullptr;
    }
    auto overlay = kit::ProgressOverlay::showAddedTo(*host, true);
    overlay->setLabelText(text);
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->setDimBackground(true);
    // No hide is scheduled here; a caller that drops this result has no handle left from this call
    // to end the wait.
    return overlay;
}
