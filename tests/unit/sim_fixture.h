// A fresh simulated PC that program routines can be called on directly.
#pragma once

#include <string>
#include <vector>

#include "platform/sim/bridge.h"

// A small controller of the family: every register the spine reads is
// present, everything else reads FFh.
inline sim::Profile spine_profile() {
    sim::Profile p;
    p.chip_id = 0xD3;
    p.chip_rev = 0x20;
    for (int i = 0; i < 0x20; ++i) p.seq[i] = (int16_t)(0x40 + i);
    p.seq[0x0E] = 0x05;
    p.seq[0x0F] = 0x04;
    p.seq[0x11] = 0x3C;
    p.seq_old[0x0D] = 0xD0;
    p.seq_old[0x0E] = 0xE0;
    p.seq_old[0x0F] = 0xF0;
    for (int i = 0; i < 256; ++i) p.graphics[i] = (int16_t)i;
    p.graphics[0x30] = 0x00;
    p.graphics_old[0x0E] = 0x9E;
    for (int i = 0; i < 256; ++i) p.crtc[i] = (int16_t)(i ^ 0x5A);
    p.crtc[0xC0] = 0x00;
    p.misc = 0x67;
    p.rom.assign(65536, 0);
    return p;
}

// Makes the machine current and the program state fresh, as a run would.
struct OnMachine {
    sim::Machine m;
    explicit OnMachine(const sim::Profile& p) : m(p) {
        sim::reset_program_state();
        sim::current = &m;
        m.run().trace.on = true;
    }
    ~OnMachine() { sim::current = nullptr; }
    OnMachine(const OnMachine&) = delete;
    OnMachine& operator=(const OnMachine&) = delete;
};

// The text of one screen row, trailing blanks removed.
inline std::string row_text(const sim::Machine& m, int row, int page = 0) {
    std::string s;
    for (const pc::Cell& c : m.run().console.page(page)[row]) s += (char)c.ch;
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The trace lines of port accesses only (BIOS calls left out).
inline std::vector<std::string> port_trace(const sim::Machine& m) {
    std::vector<std::string> v;
    for (const pc::TraceEntry& e : m.run().trace.entries())
        if (e.kind == pc::TraceKind::port_in || e.kind == pc::TraceKind::port_out) v.push_back(pc::trace_text(e));
    return v;
}
