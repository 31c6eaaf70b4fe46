// The C library's functions that take a locale (newlocale, strtod_l), as glibc declares them:
// strtod_l is a GNU extension of <stdlib.h>, visible because C++ compilers on Linux always
// define _GNU_SOURCE.
#pragma once

#include <locale.h>
#include <stdlib.h>
