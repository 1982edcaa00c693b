// The machine's one clock: simulated time, advanced by every port access
// and BIOS call. The interval timer, the retrace bit and the BIOS tick
// count all read it, so they cannot drift apart.
#pragma once

#include <cstdint>
#include <string>

#include "pc/bios_data.h"
#include "pc/pc.h"

namespace sim {

// Thrown when a run exceeds its bound of simulated steps: the program hangs.
struct Hang : pc::MachineStop {
    explicit Hang(const std::string& what) : pc::MachineStop(pc::Stop::hang, what) {}
};

constexpr uint64_t kPitInputHz = pc::kPitHz;

struct Clock {
    uint64_t now_ns = 0;                  // simulated time in nanoseconds
    uint64_t steps = 0;                   // port accesses, BIOS calls and memory reads so far
    uint64_t step_limit = 50'000'000;     // a run beyond this many steps hangs
    uint64_t time_limit_ns = UINT64_MAX;  // and one beyond this much simulated time

    // One step that takes ns; throws Hang past either limit.
    void tick(uint64_t ns) {
        now_ns += ns;
        step();
        if (now_ns > time_limit_ns)
            throw Hang("more than " + std::to_string(time_limit_ns / 1000000) + " ms of simulated time");
    }

    // One step that takes no simulated time (a memory read).
    void step() {
        if (++steps > step_limit) throw Hang("more than " + std::to_string(step_limit) + " machine steps");
    }

    // Input clock ticks of the interval timer since the run started.
    uint64_t pit_ticks() const { return now_ns * kPitInputHz / 1000000000ull; }
};

}  // namespace sim
