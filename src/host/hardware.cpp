// vcprobe --hardware.
#include "host/hardware.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int kExitBadFile = 2;  // a host option's file could not be read or written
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
        if (fd_ < 0 && (errno == ENOENT || errno == ENODEV || errno == ENXIO)) return;  // a kernel without it
        if (fd_ < 0)
            throw HardwareRefused(std::string("the kernel's VGA arbiter could not be opened: ") + std::strerror(errno));
        try {
            locked_ = lock_vga_arbiter(fd_);
        } catch (...) {
            close(fd_);
            throw;
        }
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
    VbeState vbe = vbe_state(pc, kBiosCallBudget);
    pc.restore = linuxpc::RestoreTracker{};
    if (!vbe.known)
        throw HardwareRefused("the board's state is not known: " + vbe.why +
                              "; a run cut short might not leave it as found: run with --force to run all the same");
    if (vbe.mode) {
        char text[16];
        std::snprintf(text, sizeof text, "%03Xh", vbe.mode);
        throw HardwareRefused(std::string("the board is in VBE mode ") + text +
                              ", which a run cut short cannot set again: set a VGA mode first, or run with --force");
    }
}

constexpr uint32_t kDisplayBaseClass = 0x03;  // PCI base class 03h: display controller
constexpr uint32_t kClassUnread = 0xFFFFFF;   // the class of a configuration space that reads all ones

// What a display function that is no VGA is, by its class code.
struct DisplayKind {
    uint32_t class_code, mask;
    const char* name;
};
const DisplayKind display_kinds[] = {
    {0x030001, 0xFFFFFF, "an 8514-compatible controller"},
    {0x030000, 0xFFFF00, "a VGA controller of an unknown programming interface"},
    {0x030100, 0xFFFF00, "an XGA controller"},
    {0x030200, 0xFFFF00, "a 3D controller"},
    {0x038000, 0xFFFF00, "a display controller of no standard kind, as a bare frame buffer is"},
};

const char* display_kind(uint32_t class_code) {
    for (const DisplayKind& k : display_kinds)
        if ((class_code & k.mask) == k.class_code) return k.name;
    return "a display controller";
}

// Where the run stood when a signal came, for its word.
enum class Stage : uint8_t { before, exited, stopped };
const char* const stage_words[] = {
    " came before the program started: nothing on the board was changed",  // before
    " came after the program's exit, and cut nothing of its run",          // exited
    " came after the run had stopped, and did not cut its clean-up",       // stopped
};

// How a run on the board ended.
struct Ending {
    int code = kExitRefused;
    Stage stage = Stage::before;
    int cut_by = 0;  // the signal that cut the program (its ending names it): the process ends by it
};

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
                  uint8_t start_mode, bool trace_failed) {
    block_stop_signals();
    Outcome out{kExitStopped, ending_text(r)};
    if (r.end == cpu::End::signal) {
        out.failure += " (" + signal_name(r.signal) + ")";
        out.signal = r.signal;
    }
    // The trace may be what passed its bound, or what could not be
    // written: the clean-up is vcprobe's own, and then goes untraced.
    if (r.end == cpu::End::bound || trace_failed) pc.run().trace.on = false;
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

// The run, from its files and checks to its screen printed; what it took
// is released when it returns or throws. A signal that came before the
// program started leaves it at Stage::before, before the program.
void run_on_board(const Options& opt, BoardChange change, AfterRun after_run, Ending& end) {
    ComProgram program = load_com(opt.com.empty() ? "VCPROBE.COM" : opt.com);
    RunFile redirect("--redirect", opt.redirect_file);
    RunFile trace("--trace", opt.trace_file);
    Screenshot screenshot = open_screenshot(opt.screenshot);
    check_start();
    DevMem dev_mem;
    linuxpc::MemoryMap memory(dev_mem.fd());
    linuxpc::RunResources board;
    board.memory = &memory;
    board.pci = linuxpc::pci_functions("/sys/bus/pci/devices");
    std::string not_vga = display_refusal(board.pci);
    if (!not_vga.empty()) throw HardwareRefused(not_vga);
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
    connect_outputs(pc.run(), opt, redirect.stream(), trace.stream());
    uint8_t start_mode = pc.run().console.video_mode();
    if (*stop_signal()) return;
    end.stage = Stage::exited;
    cpu::ComResult r = run_on(pc, opt, program);
    if (after_run) after_run();
    // A file that could not be written ended the run, whose ending names
    // it; from here on a failure is only said at the end.
    redirect.keep_going();
    trace.keep_going();
    Shown what = shown(pc.run(), opt);
    Outcome out{r.exit_code, ""};
    if (r.end != cpu::End::exited) {
        end.stage = Stage::stopped;
        out = after_cut(pc, opt, program, r, start_mode, !trace.failure().empty());
        end.cut_by = out.signal;
    }
    pc.trace_ports_reached();
    std::vector<std::string> unwritten;
    for (RunFile* f : {&redirect, &trace})
        if (!f->finish() && (r.end == cpu::End::exited || r.message.find(f->failure()) == std::string::npos))
            unwritten.push_back(f->failure());
    end.code = out.code;
    print_run(what, opt, std::move(screenshot), out.failure, pc.run().faults.list());
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        unwritten.push_back("standard output: writing failed: the screen is not shown whole");
    for (const std::string& u : unwritten) complain(u);
    if (!unwritten.empty() && r.end == cpu::End::exited) end.code = kExitBadFile;
}

}  // namespace

bool sets_video_mode(const ComProgram& program, const std::vector<std::string>& args) {
    return !is_embedded_vcprobe(program) || sim::vcprobe_sets_video_mode(args);
}

std::string display_refusal(const std::vector<linuxpc::PciFunction>& all) {
    for (const linuxpc::PciFunction& f : all)
        if (f.class_code == linuxpc::kClassVga) return "";
    // With no VGA function, one whose class cannot be read might be the
    // display: whether the VGA is an ISA one is not known.
    for (const linuxpc::PciFunction& f : all)
        if (f.class_code == kClassUnread)
            return "the PCI class of " + f.name + " could not be read, so whether the PC has a VGA is not known";
    std::string displays;
    for (const linuxpc::PciFunction& f : all) {
        if (f.class_code >> 16 != kDisplayBaseClass) continue;
        char text[160];
        std::snprintf(text, sizeof text, "%s is of PCI class %04Xh, interface %02Xh (%s)", f.name.c_str(),
                      (unsigned)(f.class_code >> 8), (unsigned)(f.class_code & 0xFF), display_kind(f.class_code));
        displays += (displays.empty() ? "" : "; ") + std::string(text);
    }
    if (displays.empty()) return "";  // no PCI display: an ISA VGA
    return "no VGA to run on: the display " + displays +
           ", and no function is a VGA-compatible controller (class 0300h, interface 00h), whose registers a run "
           "drives; --force does not pass this";
}

int hardware_main(const Options& opt, BoardChange change, AfterRun after_run) {
    // Before anything of the PC is taken (the run lock, /dev/mem, the
    // arbiter, a port), so that every signal gets its word.
    catch_stop_signals();
    Ending end;
    try {
        run_on_board(opt, change, after_run, end);
    } catch (const HardwareRefused& e) {
        complain(e.what());
        end.code = kExitRefused;
    } catch (const linuxpc::MapError& e) {
        complain(std::string(e.what()) + kLockdownHint);
        end.code = kExitRefused;
    } catch (const OptionError& e) {
        complain(e.what());
        end.code = kExitBadFile;
    }
    // Everything of the run closed (the locks, /dev/mem): a signal that
    // came ends the process by its own default action, after a word on
    // what it came into; a second one held back during the clean-up is
    // named too, and the first ends the process.
    int later = end.cut_by || !*stop_signal() ? held_stop_signal() : *stop_signal();
    if (later) complain(signal_name(later) + stage_words[(size_t)end.stage]);
    int sig = end.cut_by ? end.cut_by : later;
    if (!sig) return end.code;
    end_by_signal(sig);
}

}  // namespace host
