// Running the program --com names on the simulated PC.
#include "host/com_run.h"

#include "platform/sim/bridge.h"

namespace host {

cpu::ComResult run_com(sim::Machine& m, const ComProgram& program, const std::vector<std::string>& args,
                       uint64_t budget) {
    sim::start_run(m, program.name, args);
    m.run().console.program_buffers = program.buffers;
    cpu::ComRun run;
    run.image = program.image;
    run.args = args;
    run.psp_segment = sim::kProgramSegment;
    run.instruction_budget = budget;
    return cpu::run_com(m, run);
}

}  // namespace host
