// Start-up of the Linux build: what DOS and the start-up code do for
// VCPROBE.COM, done for a run on the simulated PC.
#include <cstring>
#include <vector>

#include "driver/entry.h"
#include "sim/machine.h"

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

// DOS keeps at most 126 bytes of command tail; the start-up code splits it
// at blanks and tabs.
std::vector<std::string> dos_words(const std::vector<std::string>& args, std::string& tail) {
    for (const std::string& a : args) tail += " " + a;
    if (tail.size() > 126) tail.resize(126);
    std::vector<std::string> words;
    std::string word;
    for (char c : tail) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

void reset_program_state() {
    (void)state_taken;
    const std::vector<char>& image = initial_state();
    if (!image.empty()) std::memcpy(__start_vcp_state, image.data(), image.size());
}

int run_program(Machine& m, const std::vector<std::string>& args) {
    reset_program_state();
    std::string tail;
    std::vector<std::string> words = dos_words(args, tail);

    // The screen as DOS leaves it: the command line typed on the first row,
    // the cursor at the start of the next.
    m.show_command_line("C:\\>VCPROBE" + tail);
    m.trace.clear();
    m.now_ns = 0;
    m.steps = 0;

    std::vector<std::string> storage;
    storage.push_back("VCPROBE");
    for (const std::string& w : words) storage.push_back(w);
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    Machine* previous = current;
    current = &m;
    int code;
    try {
        code = vcprobe_main((int)storage.size(), argv.data());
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
