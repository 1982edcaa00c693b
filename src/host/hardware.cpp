// vcprobe --hardware.
#include "host/hardware.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "cpu/cpu.h"
#include "host/cleanup.h"
#include "host/found_state.h"
#include "host/output_file.h"
#include "host/render.h"
#include "host/run_lock.h"
#include "host/started_board.h"
#include "linuxpc/routing.h"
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

// The kernel's VGA arbiter, locked for the run (after the run lock) so
// that no other user of the legacy VGA ranges comes between; a kernel
// without it, or a PC without a PCI VGA, has nothing to lock. Its trylock
// cannot be used (some kernels answer EBUSY although they took the lock,
// and then keep it), so a lock that its status shows held elsewhere is
// refused rather than waited for. With a target (a board that is not the
// boot VGA) the lock routes the ranges to it, and at the end they are
// routed back through the arbiter to back (the boot VGA), so that its idea
// of who decodes them stays the hardware's: registers put back behind its
// back would leave it believing the board has them, and the next lock of
// the board would route nothing.
class ArbiterLock {
public:
    explicit ArbiterLock(const linuxpc::PciFunction* target = nullptr, const linuxpc::PciFunction* back = nullptr)
        : back_(target ? back : nullptr) {
        fd_ = open("/dev/vga_arbiter", O_RDWR | O_CLOEXEC);
        if (fd_ < 0 && !target && (errno == ENOENT || errno == ENODEV || errno == ENXIO)) return;  // none
        if (fd_ < 0)
            throw HardwareRefused(std::string("the kernel's VGA arbiter could not be opened: ") + std::strerror(errno));
        try {
            if (target) target_vga_arbiter(fd_, linuxpc::arbiter_name(*target));
            locked_ = lock_vga_arbiter(fd_);
            if (target && !locked_) throw HardwareRefused("the kernel's VGA arbiter does not know " + target->name);
        } catch (...) {
            close(fd_);
            throw;
        }
    }
    ~ArbiterLock() {
        if (fd_ < 0) return;
        if (locked_) say("unlock io+mem");
        if (locked_ && back_) {
            say("target " + linuxpc::arbiter_name(*back_));
            say("lock io+mem");
            say("unlock io+mem");
        }
        close(fd_);
    }
    ArbiterLock(const ArbiterLock&) = delete;
    ArbiterLock& operator=(const ArbiterLock&) = delete;

private:
    // A command whose failure the routing's check after the run tells.
    void say(const std::string& command) {
        ssize_t n = write(fd_, command.data(), command.size());
        (void)n;
    }
    const linuxpc::PciFunction* back_;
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

constexpr uint32_t kClassUnread = 0xFFFFFF;  // the class of a configuration space that reads all ones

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
enum class Stage : uint8_t { before, started, exited, stopped };
const char* const stage_words[] = {
    " came before the program started: nothing on the board was changed",                                 // before
    " came after vcprobe started the board, before the program: the board is left started, in mode 03h",  // started
    " came after the program's exit, and cut nothing of its run",                                         // exited
    " came after the run had stopped, and did not cut its clean-up",                                      // stopped
};
static_assert(sizeof stage_words / sizeof *stage_words == (size_t)Stage::stopped + 1, "words for every stage");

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

// What a run writes besides the screen, opened before anything of the PC
// is taken.
struct RunFiles {
    explicit RunFiles(const Options& opt)
        : redirect("--redirect", opt.redirect_file),
          trace("--trace", opt.trace_file),
          screenshot(open_screenshot(opt.screenshot)) {}
    RunFile redirect, trace;
    Screenshot screenshot;
};

// The program on the machine, from its outputs wired to its screen
// printed. A signal that came before the program started leaves the run
// at Stage::before, before the program.
void drive(linuxpc::LinuxPc& pc, const Options& opt, const ComProgram& program, RunFiles& files, AfterRun after_run,
           Ending& end) {
    connect_outputs(pc.run(), opt, files.redirect.stream(), files.trace.stream());
    uint8_t start_mode = pc.run().console.video_mode();
    if (*stop_signal()) return;
    end.stage = Stage::exited;
    cpu::ComResult r = run_on(pc, opt, program);
    if (after_run) after_run();
    // A file that could not be written ended the run, whose ending names
    // it; from here on a failure is only said at the end.
    files.redirect.keep_going();
    files.trace.keep_going();
    Shown what = shown(pc.run(), opt);
    Outcome out{r.exit_code, ""};
    if (r.end != cpu::End::exited) {
        end.stage = Stage::stopped;
        out = after_cut(pc, opt, program, r, start_mode, !files.trace.failure().empty());
        end.cut_by = out.signal;
    }
    pc.trace_ports_reached();
    std::vector<std::string> unwritten;
    for (RunFile* f : {&files.redirect, &files.trace})
        if (!f->finish() && (r.end == cpu::End::exited || r.message.find(f->failure()) == std::string::npos))
            unwritten.push_back(f->failure());
    end.code = out.code;
    print_run(what, opt, std::move(files.screenshot), out.failure, pc.run().faults.list());
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        unwritten.push_back("standard output: writing failed: the screen is not shown whole");
    for (const std::string& u : unwritten) complain(u);
    if (!unwritten.empty() && r.end == cpu::End::exited) end.code = kExitBadFile;
}

void raise_io_privilege() {
    if (!linuxpc::raise_io_privilege())
        throw HardwareRefused(std::string("iopl(3) refused: ") + std::strerror(errno) + kLockdownHint);
}

// The boot VGA that the PC's BIOS started (or an ISA VGA): its video BIOS
// and the system BIOS from their ROMs over a private copy of low memory.
void run_as_started(const Options& opt, const ComProgram& program, RunFiles& files, DevMem& dev_mem,
                    linuxpc::RunResources& board, std::unique_ptr<linuxpc::MemoryMap> memory, BoardChange change,
                    AfterRun after_run, Ending& end) {
    std::vector<const linuxpc::PciFunction*> vga = linuxpc::vga_functions(board.pci);
    linuxpc::set_ports(board, vga, linuxpc::read_io_map("/proc/ioports"));
    check_board(opt, program, *memory, vga);
    board.memory = memory.get();
    ArbiterLock lock;
    raise_io_privilege();
    linuxpc::HardwarePorts ports;
    board.ports = &ports;
    board.dev_mem = dev_mem.fd();
    if (change) change(board);
    linuxpc::LinuxPc pc(board);
    if (!opt.force) check_found_state(pc);
    drive(pc, opt, program, files, after_run, end);
}

// The checks of a board that vcprobe starts (--force passes them): no
// kernel driver on it; when it is not the boot VGA, no graphics driver on
// the boot VGA, whose console goes dark while the ranges are routed away;
// when it is, no framebuffer driver on it, which a mode set would take the
// picture from.
void check_board_to_start(const Options& opt, const linuxpc::PciFunction& board,
                          const std::vector<linuxpc::PciFunction>& all) {
    if (opt.force) return;
    linuxpc::BoundDriver driver = linuxpc::bound_driver({&board}, "/sys/bus/pci/devices");
    if (!driver.driver.empty())
        throw HardwareRefused("the kernel driver " + driver.driver + " is bound to the board (" + driver.function +
                              "): unbind or unload it, or run with --force");
    if (board.boot_vga) {
        std::string fb = framebuffer_driver("/proc/fb", "/sys/bus/platform/drivers/simple-framebuffer");
        if (!fb.empty())
            throw HardwareRefused("the kernel's framebuffer driver " + fb +
                                  " drives the board, and its start sets a VGA mode, which takes its picture away: "
                                  "unload it, or run with --force");
        return;
    }
    for (const linuxpc::PciFunction& f : all) {
        if (!f.boot_vga) continue;
        linuxpc::BoundDriver boot = linuxpc::bound_driver({&f}, "/sys/bus/pci/devices");
        if (boot.graphics)
            throw HardwareRefused("the graphics driver " + boot.driver + " drives the boot VGA (" + f.name +
                                  "), whose decode the routing to " + board.name +
                                  " turns off under it: unload it, or run with --force");
    }
}

// The routing registers put back as found when the run has let go of the
// arbiter, and a word for any that does not read as found then.
class RoutedBack {
public:
    explicit RoutedBack(const std::vector<linuxpc::PciFunction>& all) : found_(linuxpc::routing_as_found(all)) {}
    ~RoutedBack() {
        for (const std::string& left : linuxpc::put_back_routing(found_))
            complain("the routing of the VGA ranges could not be put back as found: " + left);
    }
    RoutedBack(const RoutedBack&) = delete;
    RoutedBack& operator=(const RoutedBack&) = delete;

private:
    std::vector<linuxpc::RoutingRegister> found_;
};

// Instructions a board's start may take: a video BIOS's start programs
// the whole board and clears its memory, some ten times a mode set.
constexpr uint64_t kBoardStartBudget = 100'000'000;

// A board the PC did not start (a second board, a UEFI PC's): started by
// vcprobe from its own ROM, in vcprobe's own megabyte under its own small
// system BIOS, the legacy VGA ranges routed to it for the run.
// unstarted: why the PC's BIOS did not start it, for a refusal.
void run_started_here(const Options& opt, const ComProgram& program, RunFiles& files, DevMem& dev_mem,
                      const std::vector<linuxpc::PciFunction>& all, const linuxpc::PciFunction& chosen,
                      const std::string& unstarted, BoardChange change, AfterRun after_run, Ending& end) {
    std::string note;
    std::vector<uint8_t> image;
    try {
        image = board_image(opt, chosen, dev_mem.fd(), note);
    } catch (const HardwareRefused& e) {
        throw HardwareRefused(unstarted + e.what());
    }
    if (!note.empty()) complain(note);
    check_board_to_start(opt, chosen, all);
    linuxpc::RunResources board;
    board.pci = view_of(all, chosen);
    linuxpc::set_ports(board, linuxpc::vga_functions(board.pci), linuxpc::read_io_map("/proc/ioports"));
    RoutedBack routed_back(all);
    const linuxpc::PciFunction* boot = nullptr;
    for (const linuxpc::PciFunction& f : all)
        if (f.boot_vga) boot = &f;
    ArbiterLock lock(&chosen, boot);
    std::unique_ptr<linuxpc::GraphicsConsole> dark;
    if (!chosen.boot_vga) dark = std::make_unique<linuxpc::GraphicsConsole>();
    raise_io_privilege();
    linuxpc::MemoryMap memory(dev_mem.fd(), image);
    linuxpc::HardwarePorts ports;
    board.memory = &memory;
    board.ports = &ports;
    board.own_bios = true;
    board.dev_mem = dev_mem.fd();
    if (change) change(board);
    linuxpc::LinuxPc pc(board);
    if (*stop_signal()) return;
    std::string why = start_board(pc, chosen, kBoardStartBudget);
    if (!why.empty()) {
        block_stop_signals();
        CleanUpPlan plan;
        plan.call_budget = kBiosCallBudget;
        end.stage = Stage::stopped;
        end.code = kExitStopped;
        complain("the start of the board " + chosen.name + " from its ROM did not end: " + why + clean_up(pc, plan));
        return;
    }
    complain("started the board " + chosen.name + " from its ROM");
    end.stage = Stage::started;
    drive(pc, opt, program, files, after_run, end);
}

// The run, from its files and checks to its screen printed; what it took
// is released when it returns or throws.
void run_on_board(const Options& opt, BoardChange change, AfterRun after_run, Ending& end) {
    ComProgram program = load_com(opt.com.empty() ? "VCPROBE.COM" : opt.com);
    RunFiles files(opt);
    check_start();
    RunLock run_lock;  // before anything of the board, so that two runs never both go on
    DevMem dev_mem;
    std::vector<linuxpc::PciFunction> all = linuxpc::pci_functions("/sys/bus/pci/devices");
    if (opt.device.empty()) {
        std::string not_vga = display_refusal(all);
        if (!not_vga.empty()) throw HardwareRefused(not_vga);
    }
    const linuxpc::PciFunction* chosen = choose_board(opt, all);
    // C000:0000 of the PC is read only for the boot VGA, which the PC's
    // BIOS started when a video BIOS is there.
    std::string unstarted;
    if (!chosen || chosen->boot_vga) {
        auto memory = std::make_unique<linuxpc::MemoryMap>(dev_mem.fd());
        if (!chosen || linuxpc::has_video_bios(*memory)) {
            linuxpc::RunResources board;
            board.pci = all;
            return run_as_started(opt, program, files, dev_mem, board, std::move(memory), change, after_run, end);
        }
        unstarted = "no legacy video BIOS (no 55h AAh at C000:0000 with INT 10h in it; C000:0000 holds " +
                    linuxpc::video_rom_text(*memory) +
                    ", as on a PC booted through UEFI without a compatibility module), so vcprobe starts the board "
                    "itself, and ";
    }
    run_started_here(opt, program, files, dev_mem, all, *chosen, unstarted, change, after_run, end);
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
        if (!linuxpc::is_display(f)) continue;
        displays += (displays.empty() ? "" : "; ") + f.name + " is of " + linuxpc::class_text(f) + " (" +
                    display_kind(f.class_code) + ")";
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
