/*
 * Returns low(), declared here through an angle-bracket include instead of a quoted one.
 */
#include <string>

#include <low/Low.h>
int topAngle() { return low(); }
