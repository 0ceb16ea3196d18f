/*
 * Defines the global b, a separate object of the type a has.
 */
#include "two/Shared.h"
Shared b;
