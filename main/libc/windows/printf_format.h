// How the compiler checks the format of a function that formats like this C library's printf.
// MinGW's C++ library turns on MinGW's own printf (__USE_MINGW_ANSI_STDIO), which takes C99's
// conversions such as %zu; GCC calls that dialect gnu_printf there, and checks plain printf as
// Microsoft's older one, which lacks them. Visual Studio's compiler has no such attribute (its
// code analysis reads an annotation on the parameter instead), and its C runtime's printf takes
// C99's conversions itself: there the declaration goes unmarked.
#pragma once

#ifdef __GNUC__
#define PEMBERIX_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define PEMBERIX_PRINTF_FORMAT(formatIndex, firstArgument)
#endif
