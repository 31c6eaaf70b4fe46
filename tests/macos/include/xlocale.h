// Apple's <xlocale.h>, as far as libc++'s headers need it for an Apple target, over glibc: the C
// library's locale functions and the three _l forms of printf and scanf that Apple's has and
// glibc lacks, with Apple's signatures. Declarations only: the check compiles and never links.
#pragma once

#include <locale.h>
#include <stddef.h>

int snprintf_l(char* text, size_t size, locale_t locale, const char* format, ...);
int asprintf_l(char** text, locale_t locale, const char* format, ...);
int sscanf_l(const char* text, locale_t locale, const char* format, ...);
