// What the CPU starts from: a .COM in its PSP as DOS loads it, or the stub
// that makes one call through the vector table. Internal to src/cpu.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

namespace cpu {

struct Session;

// DOS's entries and its vectors 20h and 21h, the PSP and the image as DOS
// lays them out in the program's block, and DOS's start state for a .COM in
// the CPU's registers. Throws what the machine throws.
void load_com(Session& s, const ComRun& run);

// INT vector, then HLT, at 1000:0000, with the segments there and the
// stack below 1000:FFFE: the general registers are the caller's to set.
// Throws what the machine throws.
void load_vector_call(Session& s, uint8_t vector);

// The CPU halted on the stub's HLT, after the INT returned.
bool vector_call_returned(const Session& s);

}  // namespace cpu
