// Start-up of the Linux build: what DOS and the start-up code do for
// VCPROBE.COM, done for a run on the simulated PC.
#include <cstring>
#include <vector>

#include "driver/entry.h"
#include "platform/cmdline.h"
#include "platform/sim/bridge.h"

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

namespace {

// DOS keeps at most 126 characters of command tail, ended by CR.
std::string command_tail(const std::vector<std::string>& args) {
    std::string tail;
    for (const std::string& a : args) tail += " " + a;
    if (tail.size() > TAIL_TEXT_MAX) tail.resize(TAIL_TEXT_MAX);
    return tail;
}

}  // namespace

std::string typed_command_line(const std::string& name, const std::vector<std::string>& args) {
    return "C:\\>" + name + command_tail(args);
}

void start_run(Machine& m, const std::string& name, const std::vector<std::string>& args) {
    m.show_command_line(typed_command_line(name, args));
    m.trace.clear();
    m.clock.now_ns = 0;
    m.clock.steps = 0;
}

namespace {

// The command tail of args as DOS hands it over (at PSP:80h).
struct PspTail {
    uint8_t bytes[128];
};

PspTail psp_tail_of(const std::vector<std::string>& args) {
    std::string tail = command_tail(args);
    PspTail t{{static_cast<uint8_t>(tail.size())}};
    std::memcpy(t.bytes + 1, tail.data(), tail.size());
    t.bytes[1 + tail.size()] = '\r';
    return t;
}

}  // namespace

bool vcprobe_sets_video_mode(const std::vector<std::string>& args) {
    PspTail tail = psp_tail_of(args);
    std::string program_name = "VCPROBE";
    char* argv[ARGV_SLOTS];
    int argc = split_command_tail(tail.bytes, &program_name[0], argv);
    return arguments_set_video_mode(argc, argv);
}

int run_entry(Machine& m, const char* name, const std::vector<std::string>& args, ProgramEntry entry) {
    reset_program_state();
    // The start-up code splits the tail in place.
    PspTail psp_tail = psp_tail_of(args);
    std::string program_name = name;
    char* argv[ARGV_SLOTS];
    int argc = split_command_tail(psp_tail.bytes, &program_name[0], argv);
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
