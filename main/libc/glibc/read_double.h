// Reads a decimal number in the C locale's syntax as the nearest double: glibc's strtod rounds
// correctly.
#pragma once

#include <cstdlib>

inline double readDouble(const char* text) { return std::strtod(text, nullptr); }
