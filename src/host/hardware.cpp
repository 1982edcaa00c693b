// vcprobe --hardware.
#include "host/hardware.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "cpu/cpu.h"
#include "host/cleanup.h"
#include "host/found_state.h"
#include "host/output_file.h"
#include "host/render.h"
#include "host/run_lock.h"
#include "linuxpc/this_pc.h"
#include "platform/sim/bridge.h"

namespace host {

namespace {

constexpr int kExitRefused = 2;
constexpr int kExitStopped = 3;
// Instructions one call through the vector table may take: a video BIOS's
// mode set takes some ten thousand, a DDC read over bit-banged I2C with its
// delay loops some hundred thousand; natively this is about a second.
constexpr uint64_t kBiosCallBudget = 10'000'000;

const char* const kLockdownHint = " (kernel lockdown, as under Secure Boot, refuses it)";

// The run lock first, in one step, so that two runs never both go on;
// then the kernel's VGA arbiter, locked for the run so that no other user
// of the legacy VGA ranges comes between; a kernel without it, or a PC
// without a PCI VGA, has nothing to lock. Its trylock cannot be used (some
// kernels answer EBUSY although they took the lock, and then keep it), so
// a lock that its status shows held elsewhere is refused rather than
// waited for.
class ArbiterLock {
public:
    ArbiterLock() {
        fd_ = open("/dev/vga_arbiter", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return;
        char status[256] = {};
        ssize_t n = read(fd_, status, sizeof status - 1);
        if (n > 0 && std::strncmp(status, "invalid", 7) == 0) n = 0;  // no PCI VGA: no lock to take
        if (n > 0 && !std::strstr(status, "locks=none")) {
            close(fd_);
            throw HardwareRefused("the VGA is in use: another program holds the kernel's VGA arbiter lock (" +
                                  std::string(status, std::strcspn(status, "\n")) + ")");
        }
        const char lock[] = "lock io+mem";
        locked_ = n > 0 && write(fd_, lock, sizeof lock - 1) == (ssize_t)(sizeof lock - 1);
    }
    ~ArbiterLock() {
        if (fd_ < 0) return;
        if (locked_) {
            const char unlock[] = "unlock io+mem";
            ssize_t n = write(fd_, unlock, sizeof unlock - 1);
            (void)n;
        }
        close(fd_);
    }
    ArbiterLock(const ArbiterLock&) = delete;
    ArbiterLock& operator=(const ArbiterLock&) = delete;

private:
    RunLock run_;  // taken before the arbiter, released after it
    int fd_ = -1;
    bool locked_ = false;
};

class DevMem {
public:
    DevMem() {
        fd_ = open("/dev/mem", O_RDWR | O_SYNC | O_CLOEXEC);
        if (fd_ < 0) throw HardwareRefused(std::string("/dev/mem refused: ") + std::strerror(errno) + kLockdownHint);
    }
    ~DevMem() { close(fd_); }
    DevMem(const DevMem&) = delete;
    DevMem& operator=(const DevMem&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The checks that need nothing of the PC's hardware.
void check_start() {
    const char* no_hardware = std::getenv("VCPROBE_NO_HARDWARE");
    if (no_hardware)
        throw HardwareRefused(
            "--hardware refused: VCPROBE_NO_HARDWARE is set (the tests never run on this PC's board)");
    if (!linuxpc::ports_reachable())
        throw HardwareRefused(
            "--hardware: this vcprobe is built for a PC that is not an x86 PC, which has no VGA ports");
    if (geteuid() != 0) throw HardwareRefused("--hardware needs root: it reaches this PC's ports and /dev/mem");
}

// The checks of the board and the kernel's hold on it (--force passes the last two).
void check_board(const Options& opt, const ComProgram& program, const linuxpc::MemoryMap& memory,
                 const std::vector<const linuxpc::PciFunction*>& vga) {
    if (!linuxpc::has_video_bios(memory))
        throw HardwareRefused("no legacy video BIOS: no 55h AAh at C000:0000 with INT 10h in it; C000:0000 holds " +
                              linuxpc::video_rom_text(memory) +
                              " (as on a PC booted through UEFI without a compatibility module)");
    if (opt.force) return;
    linuxpc::BoundDriver driver = linuxpc::bound_driver(vga, "/sys/bus/pci/devices");
    if (!driver.driver.empty())
        throw HardwareRefused("the kernel driver " + driver.driver + " is bound to the VGA (" + driver.function +
                              (driver.graphics ? "), a graphics driver" : ")") +
                              ": unbind or unload it, or run with --force");
    if (!sets_video_mode(program, opt.program_args)) return;
    std::string console = linuxpc::bound_vga_console("/sys/class/vtconsole");
    if (!console.empty())
        throw HardwareRefused("the kernel's VGA text console " + console +
                              " is bound to the board, and this action sets the video mode, which wipes the "
                              "console's font: unbind it (echo 0 > /sys/class/vtconsole/.../bind) or run with --force");
}

// A board that the clean-up of a cut run could not give back as found:
// one a framebuffer driver drives, or one in a VBE mode (--force passes).
// The query of the mode is no part of the run: the tracker forgets it.
void check_found_state(linuxpc::LinuxPc& pc) {
    std::string fb = framebuffer_driver("/proc/fb", "/sys/bus/platform/drivers/simple-framebuffer");
    if (!fb.empty())
        throw HardwareRefused("the kernel's framebuffer driver " + fb +
                              " drives the board, and a run cut short sets a VGA mode again, which takes its "
                              "picture away: unload it, or run with --force");
    unsigned mode = vbe_mode(pc, kBiosCallBudget);
    pc.restore = linuxpc::RestoreTracker{};
    if (mode) {
        char text[16];
        std::snprintf(text, sizeof text, "%03Xh", mode & 0x3FFFu);
        throw HardwareRefused(std::string("the board is in VBE mode ") + text +
                              ", which a run cut short cannot set again: set a VGA mode first, or run with --force");
    }
}

struct Outcome {
    int code = 0;
    std::string failure;
    int signal = 0;  // the run was cut by it: the process ends by it
};

// Runs the program to its end, or until a signal asks it to stop.
cpu::ComResult run_on(linuxpc::LinuxPc& pc, const Options& opt, const ComProgram& program) {
    pc.run().console.program_buffers = program.buffers;
    pc.run().console.show_command_line(pc::typed_command_line(program.name, opt.program_args));
    cpu::ComRun run;
    run.image = program.image;
    run.args = opt.program_args;
    run.instruction_budget = kComInstructionBudget;
    run.vector_call_budget = kBiosCallBudget;
    run.stop_signal = stop_signal();
    return cpu::run_com(pc, run);
}

// After a run that did not end, with no signal let through meanwhile: the
// board put back, the mode the PC was in set again when the action sets
// modes or the run wrote a VGA register, unless the kernel's VGA text
// console is on the board (--force sets it all the same).
Outcome after_cut(linuxpc::LinuxPc& pc, const Options& opt, const ComProgram& program, const cpu::ComResult& r,
                  uint8_t start_mode) {
    block_stop_signals();
    Outcome out{kExitStopped, ending_text(r)};
    if (r.end == cpu::End::signal) {
        out.failure += " (" + signal_name(r.signal) + ")";
        out.signal = r.signal;
    }
    // The trace may be what passed its bound: the clean-up is vcprobe's
    // own, and then goes untraced.
    if (r.end == cpu::End::bound) pc.run().trace.on = false;
    bool wants_mode = sets_video_mode(program, opt.program_args) || pc.restore.wrote_vga();
    std::string console = wants_mode && !opt.force ? linuxpc::bound_vga_console("/sys/class/vtconsole") : "";
    CleanUpPlan plan;
    plan.set_mode = wants_mode && console.empty();
    plan.start_mode = start_mode;
    plan.call_budget = kBiosCallBudget;
    out.failure += clean_up(pc, plan);
    if (!plan.set_mode && wants_mode)
        out.failure += "; mode not set again: the kernel's VGA text console " + console +
                       " is bound to the board, and a mode set wipes its font (--force sets it)";
    return out;
}

}  // namespace

bool sets_video_mode(const ComProgram& program, const std::vector<std::string>& args) {
    return !is_embedded_vcprobe(program) || sim::vcprobe_sets_video_mode(args);
}

int hardware_main(const Options& opt, BoardChange change) {
    int cut_by = 0;
    try {
        ComProgram program = load_com(opt.com.empty() ? "VCPROBE.COM" : opt.com);
        std::ofstream redirect, trace;
        open_output(redirect, "--redirect", opt.redirect_file);
        open_output(trace, "--trace", opt.trace_file);
        Screenshot screenshot = open_screenshot(opt.screenshot);
        check_start();
        DevMem dev_mem;
        linuxpc::MemoryMap memory(dev_mem.fd());
        linuxpc::RunResources board;
        board.memory = &memory;
        board.pci = linuxpc::pci_functions("/sys/bus/pci/devices");
        std::vector<const linuxpc::PciFunction*> vga = linuxpc::vga_functions(board.pci);
        linuxpc::set_ports(board, vga, linuxpc::read_io_map("/proc/ioports"));
        check_board(opt, program, memory, vga);
        ArbiterLock lock;
        if (!linuxpc::raise_io_privilege())
            throw HardwareRefused(std::string("iopl(3) refused: ") + std::strerror(errno) + kLockdownHint);
        linuxpc::HardwarePorts ports;
        board.ports = &ports;
        if (change) change(board);

        // The redirected output and the trace go to their files as the run goes.
        linuxpc::LinuxPc pc(board);
        if (!opt.force) check_found_state(pc);
        connect_outputs(pc.run(), opt, &redirect, &trace);
        uint8_t start_mode = pc.run().console.video_mode();
        catch_stop_signals();
        cpu::ComResult r = run_on(pc, opt, program);
        Shown what = shown(pc.run(), opt);
        Outcome out{r.exit_code, "", *stop_signal()};
        if (r.end != cpu::End::exited) out = after_cut(pc, opt, program, r, start_mode);
        pc.trace_ports_reached();

        finish_output(redirect, "--redirect", opt.redirect_file);
        finish_output(trace, "--trace", opt.trace_file);
        print_run(what, opt, std::move(screenshot), out.failure, pc.run().faults.list());
        // A signal that came after the program's exit ends the process too.
        cut_by = out.signal ? out.signal : *stop_signal();
        if (!cut_by) return out.code;
    } catch (const HardwareRefused& e) {
        complain(e.what());
        return kExitRefused;
    } catch (const linuxpc::MapError& e) {
        complain(std::string(e.what()) + kLockdownHint);
        return kExitRefused;
    }
    // Everything of the run closed (the locks, /dev/mem): the signal's own
    // default action ends the process.
    end_by_signal(cut_by);
}

}  // namespace host
