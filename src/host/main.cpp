// vcprobe: runs VCPROBE once on a simulated PC built from an adapter
// profile (the program's Linux build, or with --com a DOS program itself
// on the emulated CPU), or with --hardware a DOS program on this PC's own
// board, and prints the text screen it leaves.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "host/com_run.h"
#include "host/hardware.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/render.h"
#include "host/screenshot.h"
#include "platform/sim/bridge.h"
#include "sim/builtin_adapters.h"
#include "sim/profile_json.h"

namespace {

constexpr int kExitBadOption = 2;
constexpr int kExitStopped = 3;  // the run did not end: it hung, was stopped or passed a bound

// One line per built-in adapter: its name and its description.
int list_adapters() {
    for (int i = 0; i < sim::builtin_adapter_count; ++i) {
        sim::Profile p = sim::load_adapter(sim::builtin_adapters[i].name);
        std::printf("%s %s\n", sim::builtin_adapters[i].name, p.description.c_str());
    }
    return 0;
}

// The adapter to run on, with the monitor the options attach.
sim::Profile chosen_profile(const host::Options& opt) {
    sim::Profile p;
    try {
        p = opt.adapter.empty() ? sim::default_profile() : sim::load_adapter(opt.adapter);
    } catch (const sim::ProfileError& e) {
        throw host::OptionError("--adapter: " + std::string(e.what()));
    }
    if (!opt.edid_file.empty()) {
        try {
            p.edid = sim::load_edid_file(opt.edid_file);
        } catch (const sim::ProfileError& e) {
            throw host::OptionError("--edid: " + std::string(e.what()));
        }
        // A DDC2 monitor behind a BIOS that supports VBE/DDC; every block reads.
        p.edid_unreadable.clear();
        p.vbe_ddc = true;
        p.ddc_al = 0x4F;
        p.ddc_ah = 0x00;
        p.ddc_bl = 0x02;
    }
    if (opt.no_monitor) p.edid.clear();
    return p;
}

// What vcprobe says of a run of the host build that the machine ended, as
// it says it of the same end on the emulated CPU.
std::string stop_text(const pc::MachineStop& e) {
    cpu::ComResult r;
    r.end = cpu::end_of(e.why);
    r.message = e.what();
    return host::ending_text(r);
}

// The run on the emulated CPU: the DOS program's exit code, or the message
// of a run that did not end (hang, fault, budget) in failure.
int run_dos_program(sim::Machine& m, const host::ComProgram& program, const host::Options& opt, std::string& failure) {
    cpu::ComResult r = host::run_com(m, program, opt.program_args);
    if (r.end == cpu::End::exited) return r.exit_code;
    failure = host::ending_text(r);
    return kExitStopped;
}

int run(const host::Options& opt) {
    sim::Profile profile = chosen_profile(opt);
    host::ComProgram program;
    if (!opt.com.empty()) program = host::load_com(opt.com);
    std::ofstream redirect, trace;
    host::open_output(redirect, "--redirect", opt.redirect_file);
    host::open_output(trace, "--trace", opt.trace_file);
    host::Screenshot screenshot = host::open_screenshot(opt.screenshot);

    // The redirected output and the trace go to their files as the run goes.
    sim::Machine m(profile);
    host::connect_outputs(m.run(), opt, &redirect, &trace);
    int code = 0;
    std::string failure;
    if (!opt.com.empty()) {
        code = run_dos_program(m, program, opt, failure);
    } else {
        try {
            code = sim::run_program(m, opt.program_args);
        } catch (const pc::MachineStop& e) {
            failure = stop_text(e);
            code = kExitStopped;
        }
    }

    // What the run left is shown whether or not it ended.
    host::finish_output(redirect, "--redirect", opt.redirect_file);
    host::finish_output(trace, "--trace", opt.trace_file);
    host::print_run(host::shown(m.run(), opt), opt, std::move(screenshot), failure, m.discipline_violations());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        host::Options opt = host::parse_options(std::vector<std::string>(argv + 1, argv + argc));
        if (opt.help) {
            std::fputs(host::usage_text, stdout);
            return 0;
        }
        if (opt.version) {
            std::puts("vcprobe " VCPROBE_VERSION);
            return 0;
        }
        if (opt.list_adapters) return list_adapters();
        if (opt.hardware) return host::hardware_main(opt);
        return run(opt);
    } catch (const host::OptionError& e) {
        host::complain(e.what());
        return kExitBadOption;
    } catch (const sim::ProfileError& e) {
        host::complain(e.what());
        return kExitBadOption;
    }
}
