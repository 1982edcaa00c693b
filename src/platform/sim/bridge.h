// The bridge between the program and the simulated PC: which machine the
// platform door of the Linux build talks to, and the run entry that the host
// and the tests call, doing what DOS and the start-up code do for
// VCPROBE.COM. The run entry is the Linux build's start-up, which calls the
// program's entry: it is defined in src/start/sim/run.cpp.
#pragma once

#include <string>
#include <vector>

#include "sim/machine.h"

namespace sim {

// Thrown when the program ends through prog_exit.
struct ProgramExit {
    int code;
};

// The machine the platform layer talks to during a run.
extern Machine* current;

// A program's entry as the start-up code calls it.
using ProgramEntry = int (*)(int argc, char** argv);

// Runs the program NAME (as typed at the prompt, "VCPROBE") once on m with
// the given arguments (argv[0] excluded) through entry: restores the
// program's initial state, sets m as the current machine and returns the
// exit code. A stop of the machine's (pc::MachineStop: a hang, a bound
// passed) propagates to the caller.
int run_entry(Machine& m, const char* name, const std::vector<std::string>& args, ProgramEntry entry);

// The screen as DOS leaves it for a program NAME started with args: the
// command line typed on the first row ("C:\\>VCPROBE -f"), the cursor at
// the start of the next; the trace and the clock start afresh.
void start_run(Machine& m, const std::string& name, const std::vector<std::string>& args);

// run_entry for VCPROBE.
int run_program(Machine& m, const std::vector<std::string>& args);

// Whether VCPROBE run with args (argv[0] excluded) may set the video mode,
// as its own option table tells: the command tail split as the start-up
// code splits it.
bool vcprobe_sets_video_mode(const std::vector<std::string>& args);

// Puts every program-wide variable back to its value at program load (for
// tests that call program routines directly).
void reset_program_state();

}  // namespace sim
