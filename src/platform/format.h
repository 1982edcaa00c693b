// The program's one formatter, printf-style, used by both builds so that the
// simulation prints exactly what DOS prints. Conversions: d i u x X c s %
// with the flags '-' and '0', a field width, a precision and the length
// modifier 'l'. A '%' before any other character yields that character
// ("%)" gives ")"). Doubles come as their bits (format_binary64), rounded
// exactly, ties to even; the program passes no floating-point value.
// Also: the flags '+' and ' ' on d i; '#' is read and ignored; 'h' is
// ignored (the value is taken whole); a null %s prints "(null)" as glibc
// does. 'l' takes a long, which is 32 bits on DOS. Everything else is as
// glibc's snprintf prints it.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include "platform/binary64.h"

// Formats into buf (at most size bytes including the NUL, like vsnprintf);
// returns the length the full text would have.
int vformat(char* buf, size_t size, const char* fmt, va_list ap);
int format(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Formats the double whose bits x holds as "%.*f" formats it with precision
// prec, into buf by format's rules; returns the length the full text would
// have.
int format_binary64(char* buf, size_t size, const Binary64& x, int prec);

// Formats to standard output (con_write) and returns the length written.
int print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
