// The text form of trace entries (pc/trace_line.h).
#include "sim/trace.h"

#include "pc/trace_line.h"

namespace sim {

std::string trace_text(const TraceEntry& e) {
    switch (e.kind) {
    case TraceKind::port_in: return pc::port_line(true, e.port, e.width, e.value);
    case TraceKind::port_out: return pc::port_line(false, e.port, e.width, e.value);
    case TraceKind::int10: return pc::call_line(0x10, e.before, e.after);
    case TraceKind::int1a: return pc::call_line(0x1A, e.before, e.after);
    // The cast keeps the low 16 bits of value; function 40h takes its count in CX.
    case TraceKind::dos_write: return pc::dos_write_line(e.port, (uint16_t)e.value);
    }
    // Reached only when kind matches no case; with no default, compilers can warn about an
    // enumerator left out.
    return "?";
}

}  // namespace sim
