// vcprobe --com: a DOS program itself, run on the emulated CPU over the
// simulated PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "host/com_program.h"
#include "sim/machine.h"

namespace host {

// Runs program once on m with args, as typed at the DOS prompt.
cpu::ComResult run_com(sim::Machine& m, const ComProgram& program, const std::vector<std::string>& args,
                       uint64_t budget = kComInstructionBudget);

}  // namespace host
