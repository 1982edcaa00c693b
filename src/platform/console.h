// The one DOS call behind con_write, which each door makes its own way:
// INT 21h function 40h on the DOS build, the simulated DOS on the Linux one.
// con_write (console.cpp) cuts the text into the same chunks for both, so
// both builds make the same calls.
#pragma once

#include <stdint.h>

// INT 21h function 40h: count bytes to handle.
void dos_write(uint16_t handle, const char* bytes, uint16_t count);
