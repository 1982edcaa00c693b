// vcprobe: runs VCPROBE once on a simulated PC built from an adapter
// profile and prints the text screen it leaves.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "host/com_run.h"
#include "host/options.h"
#include "host/png.h"
#include "host/render.h"
#include "host/screenshot.h"
#include "platform/sim/bridge.h"
#include "sim/builtin_adapters.h"
#include "sim/profile_json.h"

namespace {

constexpr int kExitBadOption = 2;
constexpr int kExitHang = 3;

void complain(const std::string& what) { std::fprintf(stderr, "vcprobe: %s\n", what.c_str()); }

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

// Opens an output file before the run, so that a bad name fails early.
void open_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file) throw host::OptionError(option + " " + path + ": cannot be written: " + std::strerror(errno));
}

void finish_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.close();
    if (!file) throw host::OptionError(option + " " + path + ": writing failed");
}

// The screenshot's file, opened before the run as the others are.
using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
File open_screenshot(const std::string& path) {
    File file(path.empty() ? nullptr : std::fopen(path.c_str(), "wb"), std::fclose);
    if (!path.empty() && !file)
        throw host::OptionError("--screenshot " + path + ": cannot be written: " + std::strerror(errno));
    return file;
}

// Writes the page the run left, as a VGA shows it; the file is closed either way.
void write_screenshot(File file, const sim::Machine& m, const std::string& path) {
    if (!file) return;
    bool written = host::write_png(file.get(), host::draw_screen(m));
    if (std::fclose(file.release()) != 0 || !written)
        throw host::OptionError("--screenshot " + path + ": writing failed");
}

// ansi only on a terminal unless asked for, and never when NO_COLOR is set.
host::Render effective_render(host::Render asked) {
    host::Render r = asked;
    if (r == host::Render::automatic) r = isatty(STDOUT_FILENO) ? host::Render::ansi : host::Render::plain;
    const char* no_color = std::getenv("NO_COLOR");
    if (r == host::Render::ansi && no_color && *no_color) r = host::Render::plain;
    return r;
}

// The run on the emulated CPU: the DOS program's exit code, or the message
// of a run that did not end (hang, fault, budget) in failure.
int run_dos_program(sim::Machine& m, const host::ComProgram& program, const host::Options& opt, std::string& failure) {
    cpu::ComResult r = host::run_com(m, program, opt.program_args);
    if (r.end == cpu::End::exited) return r.exit_code;
    failure = (r.end == cpu::End::budget ? "the program runs on: " : "the program stopped: ") + r.message;
    if (r.error) try {
            std::rethrow_exception(r.error);
        } catch (const sim::Hang& e) {
            failure = "the program hangs: " + r.message;
        } catch (...) {}
    return kExitHang;
}

int run(const host::Options& opt) {
    sim::Profile profile = chosen_profile(opt);
    host::ComProgram program;
    if (!opt.com.empty()) program = host::load_com(opt.com);
    std::ofstream redirect, trace;
    open_output(redirect, "--redirect", opt.redirect_file);
    open_output(trace, "--trace", opt.trace_file);
    File screenshot = open_screenshot(opt.screenshot);

    sim::Machine m(profile);
    m.redirect_stdout = !opt.redirect_file.empty();
    m.tracing = !opt.trace_file.empty();
    int code = 0;
    std::string failure;
    if (!opt.com.empty()) {
        code = run_dos_program(m, program, opt, failure);
    } else {
        try {
            code = sim::run_program(m, opt.program_args);
        } catch (const sim::Hang& e) {
            failure = "the program hangs: " + std::string(e.what());
            code = kExitHang;
        }
    }

    // What the run left is written out whether or not it ended.
    redirect << m.redirected;
    for (const std::string& line : m.trace_text()) trace << line << '\n';
    finish_output(redirect, "--redirect", opt.redirect_file);
    finish_output(trace, "--trace", opt.trace_file);
    write_screenshot(std::move(screenshot), m, opt.screenshot);
    std::string screen = host::render_rows(host::transcript(m), effective_render(opt.render));
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);

    if (!failure.empty()) {
        complain(failure);
        return code;
    }
    for (const std::string& v : m.discipline_violations()) complain("discipline: " + v);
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
        return run(opt);
    } catch (const host::OptionError& e) {
        complain(e.what());
        return kExitBadOption;
    } catch (const sim::ProfileError& e) {
        complain(e.what());
        return kExitBadOption;
    }
}
