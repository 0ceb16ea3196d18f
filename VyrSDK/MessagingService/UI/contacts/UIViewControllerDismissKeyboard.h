#pragma once
// The category "DismissKeyboard" of view controllers: while the keyboard is
// shown, a tap anywhere on the screen's view ends editing there.
//
// The tap recognizer lives only while the keyboard is up: it is added to the
// view when the keyboard will show and removed when it will hide, so at other
// times taps reach the view's own controls as usual. Both keyboard observers
// are tied to the screen (held weakly): once the screen is gone they are
// dropped, and they never reach it. The recognizer itself is held by the two
// observers.

#include "platform/kit/ui/ViewController.h"

struct UIViewControllerDismissKeyboard {
    // Once per screen, from its viewDidLoad (the screen is held by a shared pointer).
    static void setupForDismissKeyboard(kit::ViewController& controller);
    // Ends editing in the screen's view, forcing the keyboard away.
    static void tapAnywhereToDismissKeyboard(kit::ViewController& controller);
};
