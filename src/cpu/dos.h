// The DOS services a .COM program gets from the CPU itself: INT 20h and the
// INT 21h functions the VCPROBE programs use. Internal to src/cpu.
#pragma once

#include <cstdint>

namespace cpu {

struct Session;

// INT vector when it is one of DOS's (20h, 21h): served, or the run ended
// on a function not served; false for any other vector.
bool dos_interrupt(Session& s, uint8_t vector);

}  // namespace cpu
