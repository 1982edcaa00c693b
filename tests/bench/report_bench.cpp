// What a status report costs on the simulated PC: port accesses, BIOS calls
// and simulated time for a run without arguments on the default adapter,
// and how long the frame measurement takes, in frames, from any point of a
// frame and when the retrace bit never changes. Prints figures; asserts
// nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "hw/frame.h"
#include "platform/sim/bridge.h"
#include "sim/profile_json.h"

namespace {

bool port_access(const pc::TraceEntry& e) {
    return e.kind == pc::TraceKind::port_in || e.kind == pc::TraceKind::port_out;
}

bool byte_read(const pc::TraceEntry& e, uint16_t port) {
    return e.kind == pc::TraceKind::port_in && e.width == 1 && e.port == port;
}

// The frame measurement alone, started at now_ns; returns its simulated ns.
uint64_t measure_from(const sim::Profile& p, uint64_t now_ns, bool& measured) {
    sim::Machine m(p);
    sim::reset_program_state();
    sim::current = &m;
    m.clock.now_ns = now_ns;
    measure_frame_ticks(measured);
    sim::current = nullptr;
    return m.clock.now_ns - now_ns;
}

}  // namespace

int main() {
    sim::Profile p = sim::load_adapter("default");
    sim::Machine m(p);
    m.run().trace.on = true;
    int code = sim::run_program(m, {});

    unsigned long ports = 0, int10 = 0, int1a = 0, dos = 0, frame_ports = 0;
    bool in_frame = false;
    int latch_reads = 0;
    for (const pc::TraceEntry& e : m.run().trace.entries()) {
        if (port_access(e)) ++ports;
        if (e.kind == pc::TraceKind::call && e.vector == 0x10) ++int10;
        if (e.kind == pc::TraceKind::call && e.vector == 0x1A) ++int1a;
        if (e.kind == pc::TraceKind::dos_write) ++dos;
        // The measurement runs from the first read of port 61h to the second
        // read of the latched count, port accesses only (1 us each).
        if (!in_frame && latch_reads == 0 && byte_read(e, 0x61)) in_frame = true;
        if (in_frame && port_access(e)) ++frame_ports;
        if (in_frame && byte_read(e, 0x42)) in_frame = ++latch_reads < 2;
    }
    unsigned long rom_reads = (unsigned long)(m.clock.steps - ports - int10 - int1a - dos);
    double frame_us = p.frame_us;

    std::printf("status report on the default adapter (exit code %d, %zu discipline violations)\n", code,
                m.discipline_violations().size());
    std::printf("  port accesses      %lu\n", ports);
    std::printf("  BIOS calls         %lu (INT 10h %lu, INT 1Ah %lu)\n", int10 + int1a, int10, int1a);
    std::printf("  DOS writes         %lu\n", dos);
    std::printf("  memory reads       %lu (BIOS data area and video ROM)\n", rom_reads);
    std::printf("  simulated time     %.3f ms\n", m.clock.now_ns / 1e6);
    std::printf("  frame measurement  %lu port accesses, %.3f ms = %.3f frames of %.1f us\n", frame_ports,
                frame_ports / 1e3, frame_ports / frame_us, frame_us);

    double worst = 0;
    for (int phase = 0; phase < 64; ++phase) {
        bool measured = false;
        uint64_t ns = measure_from(p, (uint64_t)(frame_us * 1000.0 * phase / 64), measured);
        if (ns / (frame_us * 1000.0) > worst) worst = ns / (frame_us * 1000.0);
    }
    std::printf("  frame measurement from 64 points of a frame: at most %.4f frames\n", worst);

    sim::Profile stuck = p;
    stuck.retrace_stuck = 1;
    bool measured = true;
    uint64_t ns = measure_from(stuck, 0, measured);
    std::printf("  retrace bit that never changes: gives up after %.3f s (measured: %s)\n", ns / 1e9,
                measured ? "yes" : "no");
    return 0;
}
