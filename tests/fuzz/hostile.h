// A hostile simulated PC built from a fuzz input: every register, BIOS
// answer, ROM byte, PCI function, timer and retrace behaviour and the
// argument list come from the input's bytes. The fuzz target runs VCPROBE
// on it; the differential test runs VCPROBE.COM on it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/profile.h"

struct HostileRun {
    sim::Profile profile;
    std::vector<std::string> args;
    bool redirect = false;
};

// Input: a built-in adapter and an argument list, then groups of changes to
// the machine, each taken only while input remains.
HostileRun hostile_run(const uint8_t* data, size_t size);

// The bounds a hostile run keeps to: a retrace that never changes costs one
// wait of three BIOS ticks, a frame that changes it seldom at most four
// (0.66 s); a run past 10 s of simulated time would look hung to the user.
constexpr uint64_t kHostileStepLimit = 20'000'000;
constexpr uint64_t kHostileTimeLimitNs = 10'000'000'000ull;
