/*
 * Returns 2 from the inline lowOnly(), so no source of low is needed.
 */
#include "low/LowOnly.h"
int topOnly() { return lowOnly(); }
