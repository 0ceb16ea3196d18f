/*
 * Shifts a timer's next firing and keeps no state, so a pause does not record the time left.
 */
#include "app/base/NSTimerAddition.h"

void NSTimerAddition::pauseTimer(kit::Timer& timer) {
    if (timer.isValid()) timer.pause();
}

void NSTimerAddition::resumeTimer(kit::Timer& timer) {
    if (timer.isValid()) timer.setFireDateFromNow(0);
}

void NSTimerAddition::resumeTimerAfterTimeInterval(kit::Timer& timer, double seconds) {
    if (timer.isValid()) timer.setFireDateFromNow(seconds);
}
