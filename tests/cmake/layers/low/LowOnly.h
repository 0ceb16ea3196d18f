#pragma once
// A header of low without a source of its own.
inline int lowOnly() { return 2; }
