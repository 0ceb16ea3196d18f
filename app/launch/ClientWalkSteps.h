#pragma once
// What the walk's roads (ClientWalk*.cpp) share: the wait every step makes on
// what it needs to see, and the finders they all use.

#include <functional>
#include <memory>

#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/ViewController.h"

class ContactsViewController;
class MonitorIndexController;

namespace walksteps {

// Pumps the main loop until `seen` holds, at most `seconds` of real time (a bound for a busy
// machine, never a pause: the walk goes on as soon as it holds); then runs what is queued
// already, so that what the change set off is in the next picture. False when it never held.
bool until(const std::function<bool()>& seen, double seconds = 30);

// The screen of type T once it is on top with its view loaded (null after `seconds`).
template <class T>
std::shared_ptr<T> onTop(kit::TestDriver& driver, double seconds = 30) {
    std::shared_ptr<T> top;
    until([&] {
        top = std::dynamic_pointer_cast<T>(driver.topViewController());
        return top && top->isViewLoaded();
    }, seconds);
    return top;
}

// The device tree's first camera that can play, -1 for none.
int firstOnlineCamera(const MonitorIndexController& monitor);

// The contact list loads as it opens (and again when pulled down): its rows take touches once
// it is on screen, its load has ended and its wait for the nick names no longer covers it.
bool contactsLoaded(kit::TestDriver& driver, ContactsViewController& contacts);

}  // namespace walksteps
