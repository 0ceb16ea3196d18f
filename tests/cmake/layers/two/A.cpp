/*
 * Defines the global a from the empty struct that B.cpp also uses.
 */
#include "two/Shared.h"
Shared a;
