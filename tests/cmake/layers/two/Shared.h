/*
 * Defines an empty struct, complete here so that A.cpp and B.cpp can create objects.
 */
#pragma once
struct Shared {};
