/*
 * Returns low() as the exit status, with Helper.h as its sole include.
 */
#include "Helper.h"
int main() { return low(); }
