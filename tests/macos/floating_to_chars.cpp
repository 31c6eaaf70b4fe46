// Writes a double with std::to_chars, which Apple's C++ library has only from macOS 13.3. At the
// tool's deployment target the check must reject it, as a Mac's compiler does.
#include <charconv>

char* writeDouble(char* first, char* last, double value) {
  return std::to_chars(first, last, value).ptr;
}
