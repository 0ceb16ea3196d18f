/*
 * Makes a tap end editing while the keyboard is up, by adding one tap recognizer to the screen's
 * view on the will-show notification and taking it off on the will-hide one.
 */
#include "VyrSDK/MessagingService/UI/contacts/UIViewControllerDismissKeyboard.h"

#include <memory>

#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/Keyboard.h"

void UIViewControllerDismissKeyboard::setupForDismissKeyboard(kit::ViewController& controller) {
    std::weak_ptr<kit::ViewController> weak = controller.sharedController();
    // The recognizer lives in the notification centre's observers, so a strong pointer to the
    // screen here would keep the screen alive.
    auto tap = std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer&) {
        if (auto c = weak.lock()) tapAnywhereToDismissKeyboard(*c);
    });
    // Tied to the screen: the centre forgets both observers when the screen goes.
    std::weak_ptr<const void> owner = weak;
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserver(owner, kit::kKeyboardWillShowNotification, [weak, tap](const kit::Notification&) {
        if (auto c = weak.lock()) c->view()->addGestureRecognizer(tap);
    });
    center.addObserver(owner, kit::kKeyboardWillHideNotification, [weak, tap](const kit::Notification&) {
        // Both observers share the same recognizer object, which is how the one added can be found
        // and removed.
        if (auto c = weak.lock()) c->view()->removeGestureRecognizer(tap.get());
    });
}

void UIViewControllerDismissKeyboard::tapAnywhereToDismissKeyboard(kit::ViewController& controller) {
    controller.view()->endEditing(true);
}
