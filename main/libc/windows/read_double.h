// Reads a decimal number in the C locale's syntax as the nearest double. MinGW's strtod misrounds
// some numbers next to a power of two (3839223843572815e-254 reads as the double above the
// nearest), which would make the result line's shortest digits read back as another number;
// libstdc++'s std::from_chars, linked into the tool, rounds correctly.
#pragma once

#include <charconv>
#include <cstring>

inline double readDouble(const char* text) {
  double value = 0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}
