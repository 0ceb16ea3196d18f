#pragma once
// The end of both log-outs of the account pages: the log-in form comes up over
// the device-tree tab, the first tab is selected beneath it once it is up, the
// messaging session ends (no messages, tones or notices reach a person who
// signed out; the form signs in to it again), and the next launch does not sign
// in by itself. The form kept by the application
// delegate is reused (made, with the device-tree screen as its delegate, when
// there is none); a form already on screen is left as it is rather than
// presented twice.

struct LogOut {
    static void showLoginForm();
};
