// The C library's functions that take a locale (newlocale, strtod_l), as Apple's declares them:
// <xlocale.h> adds the _l functions of the standard headers included before it.
#pragma once

#include <locale.h>
#include <stdlib.h>
#include <xlocale.h>
