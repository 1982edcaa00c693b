// The whole program on a hostile simulated PC (hostile.h). Whatever the
// machine answers, VCPROBE must end with exit code 0 within a bound of steps
// and keep the access discipline.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostile.h"
#include "platform/sim/bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HostileRun run = hostile_run(data, size);
    const sim::Profile& p = run.profile;
    const std::vector<std::string>& args = run.args;
    sim::Machine m(p);
    m.run().console.redirect_stdout = run.redirect;
    // FUZZ_TRACE=1 (when replaying a finding) prints every access of the run.
    static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
    m.run().trace.on = trace;
    m.clock.step_limit = kHostileStepLimit;
    m.clock.time_limit_ns = kHostileTimeLimitNs;
    int code;
    if (trace) {
        std::fprintf(stderr, "adapter %s, args:", p.name.c_str());
        for (const std::string& a : args) std::fprintf(stderr, " [%s]", a.c_str());
        std::fprintf(stderr, "\n");
    }
    try {
        code = sim::run_program(m, args);
    } catch (const pc::MachineStop& h) {  // a hang, or a bound of what the machine keeps
        std::fprintf(stderr, "stopped: %s\n", h.what());
        std::abort();
    }
    if (trace)
        for (const std::string& line : m.run().trace.lines()) std::fprintf(stderr, "%s\n", line.c_str());
    if (code != 0) {
        std::fprintf(stderr, "exit code %d\n", code);
        std::abort();
    }
    std::vector<std::string> broken = m.discipline_violations();
    if (!broken.empty()) {
        for (const std::string& b : broken) std::fprintf(stderr, "discipline: %s\n", b.c_str());
        std::abort();
    }
    return 0;
}
