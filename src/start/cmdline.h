// The DOS command tail split into words, as a DOS C runtime does it: the
// start-up of VCPROBE.COM (start/dos) and the run entry of the Linux build
// (start/sim) share it.
#pragma once

#include <stdint.h>

// The tail holds at most 126 characters before its CR, so at most 63 words;
// argv needs room for argv[0], those words and the closing null pointer.
constexpr uint8_t TAIL_TEXT_MAX = 126;
constexpr int ARGV_SLOTS = 1 + (TAIL_TEXT_MAX + 1) / 2 + 1;

// Cuts the tail (PSP:80h: a length byte, the text, CR) in place into
// NUL-terminated words at blanks and tabs; argv[0] is name. Returns argc.
int split_command_tail(uint8_t* tail, char* name, char** argv);
