// The register block of a BIOS call in a test: EAX (or AX) and the other
// general registers given, the rest zero.
#pragma once

#include <cstdint>

#include "pc/regs.h"

inline pc::Regs call_regs(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    pc::Regs r{};
    r.eax() = eax, r.ebx() = ebx, r.ecx() = ecx, r.edx() = edx;
    return r;
}
