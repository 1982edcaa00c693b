// The text form of trace entries.
#include "sim/trace.h"

#include <cstdio>

namespace sim {

std::string regs_text(const Regs& regs) {
    Regs r = regs;
    char buf[96];
    std::snprintf(buf, sizeof buf, "ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X es=%04X cf=%d", r.ax(), r.bx(),
                  r.cx(), r.dx(), r.si(), r.di(), r.es, r.carry() ? 1 : 0);
    return buf;
}

std::string trace_text(const TraceEntry& e) {
    char buf[48];
    int digits = 2 * e.width;
    switch (e.kind) {
    case TraceKind::port_in:
        // "in8" is padded to the width of "in16" so that the columns line up.
        std::snprintf(buf, sizeof buf, "in%-2d %04X = %0*X", 8 * e.width, e.port, digits, e.value);
        return buf;
    case TraceKind::port_out:
        std::snprintf(buf, sizeof buf, "out%d %04X %0*X", 8 * e.width, e.port, digits, e.value);
        return buf;
    case TraceKind::int10: return "int10 " + regs_text(e.before) + " -> " + regs_text(e.after);
    case TraceKind::int1a: return "int1a " + regs_text(e.before) + " -> " + regs_text(e.after);
    case TraceKind::dos_write:
        return "int21 write " + std::to_string(e.value) + " bytes" + (e.port == 2 ? " to handle 2" : "");
    }
    return "?";
}

}  // namespace sim
