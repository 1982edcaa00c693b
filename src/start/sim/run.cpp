// Start-up of the Linux build: what DOS and the start-up code do for
// VCPROBE.COM, done for a run on the simulated PC.
#include <array>
#include <cstring>
#include <vector>

#include "driver/entry.h"
#include "platform/sim/bridge.h"
#include "start/cmdline.h"

// The linker gathers every PROGRAM_STATE variable into this section.
extern "C" char __start_vcp_state[] __attribute__((weak));
extern "C" char __stop_vcp_state[] __attribute__((weak));

namespace sim {

namespace {

// The section as the program image holds it, taken before any run.
const std::vector<char>& initial_state() {
    static const std::vector<char> image(__start_vcp_state, __stop_vcp_state);
    return image;
}
const bool state_taken = !initial_state().empty() || true;

}  // namespace

void reset_program_state() {
    (void)state_taken;
    const std::vector<char>& image = initial_state();
    if (!image.empty()) std::memcpy(__start_vcp_state, image.data(), image.size());
}

int run_program(Machine& m, const std::vector<std::string>& args) {
    return run_entry(m, "VCPROBE", args, vcprobe_main);
}

void start_run(Machine& m, const std::string& name, const std::vector<std::string>& args) {
    m.run().console.show_command_line(pc::typed_command_line(name, args));
    m.run().trace.clear();
    m.clock.now_ns = 0;
    m.clock.steps = 0;
}

bool vcprobe_sets_video_mode(const std::vector<std::string>& args) {
    std::array<uint8_t, 128> tail = pc::psp_tail(args);
    std::string program_name = "VCPROBE";
    char* argv[ARGV_SLOTS];
    int argc = split_command_tail(tail.data(), &program_name[0], argv);
    return arguments_set_video_mode(argc, argv);
}

static_assert(pc::kTailTextMax == TAIL_TEXT_MAX, "the tail DOS hands over is the one the start-up splits");

int run_entry(Machine& m, const char* name, const std::vector<std::string>& args, ProgramEntry entry) {
    reset_program_state();
    // The start-up code splits the tail in place.
    std::array<uint8_t, 128> psp_tail = pc::psp_tail(args);
    std::string program_name = name;
    char* argv[ARGV_SLOTS];
    int argc = split_command_tail(psp_tail.data(), &program_name[0], argv);
    start_run(m, name, args);

    Machine* previous = current;
    current = &m;
    int code;
    try {
        code = entry(argc, argv);
    } catch (const ProgramExit& e) {
        code = e.code;
    } catch (...) {
        current = previous;
        throw;
    }
    current = previous;
    return code;
}

}  // namespace sim
