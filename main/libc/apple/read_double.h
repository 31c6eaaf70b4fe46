// Reads a decimal number in the C locale's syntax as the nearest double: Apple's strtod rounds
// correctly, where its C++ library has no floating-point std::from_chars on macOS 11.
#pragma once

#include <cstdlib>

inline double readDouble(const char* text) { return std::strtod(text, nullptr); }
