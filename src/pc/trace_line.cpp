// The text of trace lines.
#include "pc/trace_line.h"

#include "pc/hex.h"

#include <cstdio>

namespace pc {

// Turns trace entries into text. trace_text picks a formatter by the entry's kind and appends its
// note; the formatters depend on their arguments alone. Trace calls it later for kept entries, or
// at once for a sink, where timed_line adds the time and the line end.
std::string port_line(bool in, uint16_t port, unsigned bytes, uint32_t value) {
    char buf[48];
    int digits = (int)(2 * bytes);
    if (in)
        std::snprintf(buf, sizeof buf, "in%-2u %04X = %0*X", 8 * bytes, port, digits, value);
    else
        std::snprintf(buf, sizeof buf, "out%u %04X %0*X", 8 * bytes, port, digits, value);
    return buf;
}

std::string regs_text(const Regs& r) {
    char buf[96];
    // Only the low 16 bits are shown: eax=12345678h prints as ax=5678.
    std::snprintf(buf, sizeof buf, "ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X es=%04X cf=%d", r.ax(), r.bx(),
                  r.cx(), r.dx(), r.si(), r.di(), r.es, r.carry() ? 1 : 0);
    return buf;
}

std::string call_line(uint8_t vector, const Regs& before, const Regs& after) {
    char name[8];
    std::snprintf(name, sizeof name, "int%02x ", vector);
    return name + regs_text(before) + " -> " + regs_text(after);
}

std::string dos_write_line(uint16_t handle, uint16_t len) {
    return "int21 write " + std::to_string(len) + " bytes" + (handle == 2 ? " to handle 2" : "");
}

// Bit c of codes stands for Code c: 5 names the program's and the system BIOS's code.
std::string reached_line(uint16_t port, uint32_t codes) {
    std::string by;
    for (unsigned c = 0; c < kCodes; ++c)
        if (codes >> c & 1u) by += (by.empty() ? "" : " and ") + std::string(whose((Code)c));
    return "port " + hex(port, 4) + "h reached by " + by + " code";
}

std::string trace_text(const TraceEntry& e) {
    switch (e.kind) {
    case TraceKind::port_in: return port_line(true, e.port, e.width, e.value) + e.note;
    case TraceKind::port_out: return port_line(false, e.port, e.width, e.value) + e.note;
    case TraceKind::call: return call_line(e.vector, e.before, e.after) + e.note;
    // A DOS write carries its handle in port and its length in value.
    case TraceKind::dos_write: return dos_write_line(e.port, (uint16_t)e.value) + e.note;
    case TraceKind::port_reached: return reached_line(e.port, e.value) + e.note;
    }
    return "?";
}

std::string timed_line(uint64_t ns, const std::string& line) {
    char at[24];
    // Microseconds are cut, not rounded: 1234567890 ns prints as 1.234567, the seconds padded to
    // three places.
    std::snprintf(at, sizeof at, "%3llu.%06llu ", (unsigned long long)(ns / 1000000000u),
                  (unsigned long long)(ns / 1000u % 1000000u));
    return at + line + '\n';
}

}  // namespace pc
