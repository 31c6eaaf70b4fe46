// How the compiler checks the format of a function that formats like this C library's printf.
// MinGW's C++ library turns on MinGW's own printf (__USE_MINGW_ANSI_STDIO), which takes C99's
// conversions such as %zu; GCC calls that dialect gnu_printf there, and checks plain printf as
// Microsoft's older one, which lacks them.
#pragma once

#define PEMBERIX_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
