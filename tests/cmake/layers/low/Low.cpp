/*
 * Gives low() its fixed result, 1, which mid() passes on unchanged.
 */
#include "low/Low.h"
int low() { return 1; }
