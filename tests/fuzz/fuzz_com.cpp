// Any .COM image on the emulated CPU over the simulated PC, run as
// vcprobe --com runs it. Whatever its bytes do, the run ends within its
// budget and the machine's bounds, either with the program's own exit code
// or as a broken program with a message that says where it stood: never a
// crash, a sanitizer report or an exception out of the run.
//
// Input: one byte picks the argument list by its low six bits, a trace of
// the run kept in memory by bit 6 and standard output redirected to a file
// by bit 7; one byte picks the built-in adapter in name order; the rest is
// the image, cut to what a .COM can hold.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions.h"
#include "cpu/cpu.h"
#include "host/com_run.h"
#include "sim/builtin_adapters.h"
#include "sim/machine.h"
#include "sim/profile_json.h"

namespace {

constexpr size_t kHeaderBytes = 2;
constexpr uint8_t kActionBits = 0x3F;
constexpr uint8_t kTraceBit = 0x40;
constexpr uint8_t kRedirectBit = 0x80;

// A small budget of each input's own, so that a looping image costs a few
// milliseconds (the fuzz build emulates some 4 million instructions a
// second): VCPROBE.COM's usage text takes about 25,000 instructions, its
// status report a million, of which a run here sees the start.
constexpr uint64_t kFuzzComBudget = 50'000;
// The machine's own limits of steps (port accesses, BIOS calls, reads
// outside the program's block) and of simulated time, below what the
// budget allows, so that they end runs too: a port read is about a
// microsecond of simulated time.
constexpr uint64_t kFuzzComStepLimit = 20'000;
constexpr uint64_t kFuzzComTimeLimitNs = 15'000'000;
// What the machine may keep: far below its own bounds, and above what a
// whole real run keeps (VCPROBE.COM's decoded EDID scrolls some 40 rows off
// the screen, its dump redirected is under 3 KB).
constexpr uint64_t kFuzzComScrolledRows = 200;
constexpr uint64_t kFuzzComRedirectedBytes = 16 << 10;
constexpr uint64_t kFuzzComTraceLines = 3000;
// The emulator may finish the instruction that reached the budget.
constexpr uint64_t kBudgetOvershoot = 1;

// What a finding prints before it aborts.
[[noreturn]] void finding(const char* what, const cpu::ComResult& r) {
    std::fprintf(stderr, "fuzz_com: %s: end %u, exit code %u, %llu instructions, work %llu: %s\n", what,
                 (unsigned)r.end, (unsigned)r.exit_code, (unsigned long long)r.instructions, (unsigned long long)r.work,
                 r.message.c_str());
    std::abort();
}

// The built-in adapters in name order (as the build embeds them and
// run.sh's seeds count them), parsed once.
const std::vector<sim::Profile>& adapters() {
    static const std::vector<sim::Profile> profiles = [] {
        std::vector<sim::Profile> v;
        for (int i = 0; i < sim::builtin_adapter_count; ++i)
            v.push_back(sim::load_adapter(sim::builtin_adapters[i].name));
        return v;
    }();
    return profiles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) return 0;
    std::vector<std::string> args;
    std::string action = kEveryAction[(data[0] & kActionBits) % kActionCount];
    if (!action.empty()) args.push_back(action);
    const sim::Profile& profile = adapters()[data[1] % adapters().size()];
    size_t image_bytes = std::min(size - kHeaderBytes, cpu::kComMaxBytes);
    host::ComProgram program{
        "VCPROBE", std::vector<uint8_t>(data + kHeaderBytes, data + kHeaderBytes + image_bytes), {}};

    sim::Machine m(profile);
    m.run().console.redirect_stdout = (data[0] & kRedirectBit) != 0;
    m.run().trace.on = (data[0] & kTraceBit) != 0;
    m.clock.step_limit = kFuzzComStepLimit;
    m.clock.time_limit_ns = kFuzzComTimeLimitNs;
    m.run().bounds.scrolled_rows = kFuzzComScrolledRows;
    m.run().bounds.redirected_bytes = kFuzzComRedirectedBytes;
    m.run().bounds.trace_lines = kFuzzComTraceLines;

    cpu::ComResult r = host::run_com(m, program, args, kFuzzComBudget);
    // FUZZ_TRACE=1 (when replaying) says how each input ended.
    static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
    if (trace)
        std::fprintf(stderr, "%s on %s: %s (%llu instructions, work %llu, %llu steps, %llu ms)\n", action.c_str(),
                     profile.name.c_str(), host::ending_text(r).c_str(), (unsigned long long)r.instructions,
                     (unsigned long long)r.work, (unsigned long long)m.clock.steps,
                     (unsigned long long)(m.clock.now_ns / 1000000));

    if ((unsigned)r.end > (unsigned)cpu::End::refused) finding("no such end", r);
    if (r.instructions > kFuzzComBudget + kBudgetOvershoot) finding("past the instruction budget", r);
    if (r.end != cpu::End::exited && r.message.find("CS:IP") == std::string::npos)
        finding("an end that does not say where", r);
    return 0;
}
