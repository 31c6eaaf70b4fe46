// How the compiler checks the format of a function that formats like this C library's printf.
#pragma once

#define PEMBERIX_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
