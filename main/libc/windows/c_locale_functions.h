// The C library's functions that take a locale, under the POSIX names the driver uses, from
// Windows' C runtime: _create_locale makes the C locale and _strtod_l reads a number in it.
#pragma once

#include <locale.h>
#include <stdlib.h>

using locale_t = _locale_t;

// Windows makes every locale whole: only LC_ALL_MASK is ever asked for, as LC_ALL.
inline constexpr int LC_ALL_MASK = LC_ALL;

inline locale_t newlocale(int, const char* name, locale_t) { return _create_locale(LC_ALL, name); }

inline double strtod_l(const char* text, char** end, locale_t locale) {
  return _strtod_l(text, end, locale);
}
