// The trace of a run: every port access and BIOS call as a structured
// entry, and the one-line text form of each for people (vcprobe --trace).
#pragma once

#include <cstdint>
#include <string>

#include "pc/regs.h"

namespace sim {

enum class TraceKind : uint8_t {
    port_in,    // port, width, value read
    port_out,   // port, width, value written
    int10,      // video BIOS: registers before and after
    int1a,      // PCI BIOS: registers before and after
    dos_write,  // INT 21h function 40h: port the handle, value the bytes
};

struct TraceEntry {
    TraceKind kind;
    uint16_t port = 0;
    uint8_t width = 0;  // bytes of a port access: 1, 2 or 4
    uint32_t value = 0;
    pc::Regs before{}, after{};
};

// The entry as one line of the trace's format (pc/trace_line.h), without
// its time: "in8  03DA = 09", "out16 03C4 000B", "int10 ax=... -> ax=...",
// "int21 write 12 bytes".
std::string trace_text(const TraceEntry& e);

}  // namespace sim
