/*
 * Returns low() as the process exit status and reads no input.
 */
#include "low/Low.h"
int main() { return low(); }
