/*
 * Forwards to low(), whose declaration arrives through mid/Mid.h, not a direct include.
 */
#include "mid/Mid.h"
int mid() { return low(); }
