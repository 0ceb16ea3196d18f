/*
 * Adds mid() and low(), 1 + 1, so top() returns 2.
 */
#include "mid/Mid.h"
#include "low/Low.h"
int top() { return mid() + low(); }
