// The lines of a trace (vcprobe --trace), one format on either machine:
//     0.001234 in8  03DA = 09
//     0.001235 out16 03C4 000B
//     0.002000 int10 ax=4F15 bx=0001 ... es=1000 cf=0 -> ax=004F ... cf=0
//     0.002100 int21 write 12 bytes
// Each begins with the seconds since the run began, to the microsecond
// (simulated time on the simulated PC, the monotonic clock on this PC's
// board); a BIOS call shows its registers before and after it, the carry
// among them. The Linux PC adds a note in parentheses where the access
// went somewhere else than the hardware, and closes with a line for each
// port outside the VGA range that the run reached.
#pragma once

#include <cstdint>
#include <string>

#include "pc/pc.h"
#include "pc/regs.h"

namespace pc {

enum class TraceKind : uint8_t {
    port_in,       // port, width, value read
    port_out,      // port, width, value written
    call,          // a software interrupt: vector, registers before and after
    dos_write,     // INT 21h function 40h: port the handle, value the bytes
    port_reached,  // port, value: bit n set when code of Code n reached it
};

// One entry of the trace, as the run keeps it.
struct TraceEntry {
    TraceKind kind;
    uint8_t width = 0;   // bytes of a port access: 1, 2 or 4
    uint8_t vector = 0;  // a call's interrupt
    uint16_t port = 0;
    uint32_t value = 0;
    Regs before{}, after{};
    const char* note = "";  // a literal: where the machine sent it, " (a host sleep)"
};

// "in8  03DA = 09" ("in8" padded to the width of "in16", so that the
// columns line up), "out8 03C4 0B".
std::string port_line(bool in, uint16_t port, unsigned bytes, uint32_t value);
// "ax=0003 bx=0000 cx=0000 dx=0000 si=0000 di=0000 es=0000 cf=0".
std::string regs_text(const Regs& r);
// "int10 BEFORE -> AFTER".
std::string call_line(uint8_t vector, const Regs& before, const Regs& after);
// "int21 write 12 bytes", with " to handle 2" for standard error.
std::string dos_write_line(uint16_t handle, uint16_t len);
// "port 0042h reached by the program's and the video BIOS's code".
std::string reached_line(uint16_t port, uint32_t codes);
// The entry as one line, without its time, its note after it.
std::string trace_text(const TraceEntry& e);
// The line as the trace's file holds it: after its time, ended by LF.
std::string timed_line(uint64_t ns, const std::string& line);

}  // namespace pc
