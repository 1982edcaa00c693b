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
#include "host/output_file.h"
#include "host/render.h"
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

void complain(const std::string& what) { std::fprintf(stderr, "vcprobe: %s\n", what.c_str()); }

// The kernel's VGA arbiter, locked for the run so that no other user of
// the legacy VGA ranges comes between; a kernel without it, or a PC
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
        throw HardwareRefused(
            "no legacy video BIOS: no 55h AAh at C000:0000 with INT 10h in it (as on a PC booted through UEFI "
            "without a legacy BIOS)");
    if (opt.force) return;
    std::string driver = linuxpc::bound_driver(vga);
    if (!driver.empty())
        throw HardwareRefused("the kernel's graphics driver " + driver +
                              " drives the VGA: unload it, or run with --force");
    if (!sets_video_mode(program, opt.program_args)) return;
    std::string console = linuxpc::bound_vga_console("/sys/class/vtconsole");
    if (!console.empty())
        throw HardwareRefused("the kernel's VGA text console " + console +
                              " is bound to the board, and this action sets the video mode, which wipes the "
                              "console's font: unbind it (echo 0 > /sys/class/vtconsole/.../bind) or run with --force");
}

struct Outcome {
    int code = 0;
    std::string failure;
};

// Runs the program; when it does not end, the mode the PC was in is set
// again, if the action may have changed it.
Outcome run_on(linuxpc::LinuxPc& pc, const Options& opt, const ComProgram& program) {
    uint8_t start_mode = pc.video_mode();
    pc.show_command_line(sim::typed_command_line(program.name, opt.program_args));
    cpu::ComRun run;
    run.image = program.image;
    run.args = opt.program_args;
    run.instruction_budget = kComInstructionBudget;
    run.vector_call_budget = kBiosCallBudget;
    cpu::ComResult r = cpu::run_com(pc, run);
    if (r.end == cpu::End::exited) return {r.exit_code, ""};
    Outcome out{kExitStopped, ending_text(r)};
    if (!sets_video_mode(program, opt.program_args)) return out;
    // The trace may be what passed its bound: the mode set is vcprobe's
    // own, and then goes untraced.
    if (r.end == cpu::End::bound) pc.tracing = false;
    cpu::IntRegs regs{};
    regs.eax = start_mode & 0x7F;
    std::string why;
    if (!cpu::call_vector(pc, 0x10, regs, kBiosCallBudget, why))
        out.failure += "; mode " + std::to_string(start_mode) + " could not be set again: " + why;
    return out;
}

}  // namespace

bool sets_video_mode(const ComProgram& program, const std::vector<std::string>& args) {
    if (program.name != "VCPROBE") return true;
    // VCPROBE's options, each taken when an argument begins with it.
    static const char* const options[] = {"-f", "-F", "-d", "-D", "-m", "-M", "-h", "-H", "-?"};
    for (const std::string& a : args)
        for (const char* o : options)
            if (a.compare(0, 2, o) == 0) return o[1] == 'd' || o[1] == 'D' || o[1] == 'm' || o[1] == 'M';
    return false;
}

int hardware_main(const Options& opt, BoardChange change) {
    try {
        ComProgram program = load_com(opt.com.empty() ? "VCPROBE.COM" : opt.com);
        std::ofstream redirect, trace;
        open_output(redirect, "--redirect", opt.redirect_file);
        open_output(trace, "--trace", opt.trace_file);
        Screenshot screenshot = open_screenshot(opt.screenshot);
        check_start();
        DevMem dev_mem;
        linuxpc::MemoryMap memory(dev_mem.fd());
        linuxpc::Board board;
        board.memory = &memory;
        board.pci = linuxpc::pci_functions("/sys/bus/pci/devices");
        std::vector<const linuxpc::PciFunction*> vga = linuxpc::vga_functions(board.pci);
        board.own_ports = linuxpc::board_ports(vga);
        check_board(opt, program, memory, vga);
        ArbiterLock lock;
        if (!linuxpc::raise_io_privilege())
            throw HardwareRefused(std::string("iopl(3) refused: ") + std::strerror(errno) + kLockdownHint);
        linuxpc::HardwarePorts ports;
        board.ports = &ports;
        if (change) change(board);

        // The redirected output and the trace go to their files as the run goes.
        linuxpc::LinuxPc pc(board);
        pc.redirect_stdout = !opt.redirect_file.empty();
        pc.redirect_sink = pc.redirect_stdout ? &redirect : nullptr;
        pc.tracing = !opt.trace_file.empty();
        pc.trace_sink = pc.tracing ? &trace : nullptr;
        Outcome out = run_on(pc, opt, program);

        finish_output(redirect, "--redirect", opt.redirect_file);
        finish_output(trace, "--trace", opt.trace_file);
        if (screenshot)
            write_screenshot(std::move(screenshot),
                             draw_text_page(pc.page(), pc.cursor_row(), pc.cursor_col(), pc.video_mode() == 0x07),
                             opt.screenshot);
        std::vector<sim::Row> rows = pc.scrolled();
        rows.insert(rows.end(), pc.page().begin(), pc.page().end());
        std::string screen = render_rows(rows, effective_render(opt.render));
        std::fwrite(screen.data(), 1, screen.size(), stdout);
        std::fflush(stdout);
        if (!out.failure.empty()) complain(out.failure);
        return out.code;
    } catch (const HardwareRefused& e) {
        complain(e.what());
        return kExitRefused;
    } catch (const linuxpc::MapError& e) {
        complain(std::string(e.what()) + kLockdownHint);
        return kExitRefused;
    }
}

}  // namespace host
