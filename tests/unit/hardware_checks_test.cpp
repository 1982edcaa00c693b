// What vcprobe --hardware decides before and around a run, on stand-ins
// only (nothing here touches this machine's ports, memory or arbiter): the
// board's answer to the VBE query, the display's class, the arbiter's
// lock over a socket in place of /dev/vga_arbiter, the signals a run
// catches (each case in a child process, whose dispositions are its own),
// and a run whose trace or redirected output goes to a closed pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "host/cleanup.h"
#include "host/com_run.h"
#include "host/found_state.h"
#include "host/hardware.h"
#include "host/output_file.h"
#include "host/run_lock.h"
#include "linuxpc/linux_pc.h"
#include "linuxpc_stand.h"

namespace {

// ---- the VBE query --------------------------------------------------------------

// A stand whose INT 10h (C000:0100) runs code.
struct BiosStand {
    explicit BiosStand(const std::vector<uint8_t>& int10) {
        for (size_t i = 0; i < int10.size(); ++i) pc.write8(0xC0100 + (uint32_t)i, int10[i]);
    }
    Stand stand;
    linuxpc::MemoryMap memory{fileno(stand.mem)};
    RecordedPorts ports;
    linuxpc::LinuxPc pc{linuxpc::RunResources{&memory, &ports, {}, {}}};
};

// MOV AX,ax / MOV BX,bx / IRET: a BIOS that answers so.
std::vector<uint8_t> answers(uint16_t ax, uint16_t bx) {
    return {0xB8, (uint8_t)ax, (uint8_t)(ax >> 8), 0xBB, (uint8_t)bx, (uint8_t)(bx >> 8), 0xCF};
}

struct VbeCase {
    const char* name;
    std::vector<uint8_t> int10;
    bool known;
    unsigned mode;
    const char* why;  // text the reason holds when not known
};

const VbeCase vbe_cases[] = {
    {"in VBE mode 111h", answers(0x004F, 0x0111), true, 0x111, ""},
    {"in VBE mode 100h, the lowest", answers(0x004F, 0x0100), true, 0x100, ""},
    {"in VGA mode 7Fh, the highest below them", answers(0x004F, 0x007F), true, 0, ""},
    {"in VBE mode 118h, linear, memory kept", answers(0x004F, 0xC118), true, 0x118, ""},
    {"in VGA mode 3 (bit 14 set)", answers(0x004F, 0x4003), true, 0, ""},
    {"in VGA mode 13h", answers(0x004F, 0x0013), true, 0, ""},
    {"the call failed", answers(0x014F, 0x0111), false, 0, "its VBE query (INT 10h AX=4F03h) failed: AX=014Fh"},
    {"the call is not supported in this mode", answers(0x034F, 0x0003), false, 0, "failed: AX=034Fh"},
    {"no VBE: AX as it was", answers(0x4F03, 0x0111), true, 0, ""},
    {"no VBE: AL cleared", answers(0x0000, 0x0111), true, 0, ""},
    {"no VBE: AL=4Eh", answers(0x004E, 0x0111), true, 0, ""},
    {"does not return (JMP $)", {0xEB, 0xFE}, false, 0, "its VBE query (INT 10h AX=4F03h) did not return: "},
    {"does not return (a divide error)", {0x31, 0xC9, 0xF7, 0xF1}, false, 0, "did not return"},
};

TEST(HardwareChecks, TheVbeQuerysAnswerTellsTheBoardsState) {
    for (const VbeCase& c : vbe_cases) {
        BiosStand s(c.int10);
        host::VbeState state = host::vbe_state(s.pc, 10'000);
        EXPECT_EQ(state.known, c.known) << c.name;
        EXPECT_EQ(state.mode, c.mode) << c.name;
        if (!c.known) {
            EXPECT_NE(state.why.find(c.why), std::string::npos) << c.name << ": " << state.why;
        }
    }
}

// ---- the display's class -----------------------------------------------------------

linuxpc::PciFunction function(const char* name, uint32_t class_code) {
    linuxpc::PciFunction f;
    f.name = name;
    f.class_code = class_code;
    return f;
}

struct DisplayCase {
    const char* name;
    std::vector<linuxpc::PciFunction> functions;
    const char* refusal;  // text the refusal holds; empty: the run may go on
};

const DisplayCase display_cases[] = {
    {"a VGA", {function("0000:00:00.0", 0x060000), function("0000:00:02.0", 0x030000)}, ""},
    {"no PCI at all: an ISA VGA", {}, ""},
    {"no PCI display: an ISA VGA", {function("0000:00:00.0", 0x060000), function("0000:00:03.0", 0x020000)}, ""},
    {"a frame buffer beside a VGA", {function("0000:00:02.0", 0x030000), function("0000:00:04.0", 0x038000)}, ""},
    {"a 3D controller beside a VGA", {function("0000:01:00.0", 0x030200), function("0000:00:02.0", 0x030000)}, ""},
    {"a bare frame buffer",
     {function("0000:00:00.0", 0x060000), function("0000:00:02.0", 0x038000)},
     "no VGA to run on: the display 0000:00:02.0 is of PCI class 0380h, interface 00h (a display controller of no "
     "standard kind, as a bare frame buffer is), and no function is a VGA-compatible controller (class 0300h, "
     "interface 00h)"},
    {"an 8514", {function("0000:00:02.0", 0x030001)}, "class 0300h, interface 01h (an 8514-compatible controller)"},
    {"an XGA", {function("0000:00:02.0", 0x030100)}, "class 0301h, interface 00h (an XGA controller)"},
    {"a 3D controller alone", {function("0000:01:00.0", 0x030200)}, "class 0302h, interface 00h (a 3D controller)"},
    {"two displays, neither a VGA",
     {function("0000:00:02.0", 0x038000), function("0000:00:03.0", 0x030200)},
     "0000:00:02.0 is of PCI class 0380h, interface 00h (a display controller of no standard kind, as a bare frame "
     "buffer is); 0000:00:03.0 is of PCI class 0302h"},
    {"a display class the table does not name",
     {function("0000:00:02.0", 0x030500)},
     "class 0305h, interface 00h (a display controller)"},
    {"a class that cannot be read, beside a VGA",
     {function("0000:00:02.0", 0x030000), function("0000:00:05.0", 0xFFFFFF)},
     ""},
    {"a class that cannot be read, and no VGA",
     {function("0000:00:00.0", 0x060000), function("0000:00:05.0", 0xFFFFFF)},
     "the PCI class of 0000:00:05.0 could not be read, so whether the PC has a VGA is not known"},
};

TEST(HardwareChecks, ADisplayThatIsNoVgaIsRefusedNamingItsClass) {
    for (const DisplayCase& c : display_cases) {
        std::string got = host::display_refusal(c.functions);
        if (*c.refusal == '\0')
            EXPECT_EQ(got, "") << c.name;
        else
            EXPECT_NE(got.find(c.refusal), std::string::npos) << c.name << ": " << got;
    }
}

// ---- the arbiter's lock ------------------------------------------------------------

// What the arbiter's end of a socket does: the status it gives, and
// whether it takes what is written.
struct ArbiterCase {
    const char* name;
    const char* status;  // null: gives none (its end closed)
    bool takes_writes;
    bool locked;
    const char* refusal;  // text the refusal holds; empty: none
};

const char kFree[] = "count:1,PCI:0000:00:02.0,decodes=io+mem,owns=io+mem,locks=none(0:0)\n";

const ArbiterCase arbiter_cases[] = {
    {"no PCI VGA", "invalid\n", true, false, ""},
    {"free: locked for the run", kFree, true, true, ""},
    {"held by another", "count:1,PCI:0000:00:02.0,decodes=io+mem,owns=io+mem,locks=io+mem(1:1)\n", true, false,
     "the VGA is in use: another program holds the kernel's VGA arbiter lock "
     "(count:1,PCI:0000:00:02.0,decodes=io+mem,owns=io+mem,locks=io+mem(1:1))"},
    {"the lock not taken", kFree, false, false,
     "the kernel's VGA arbiter did not take the lock of the VGA's ranges "
     "(count:1,PCI:0000:00:02.0,decodes=io+mem,owns=io+mem,locks=none(0:0)): Broken pipe"},
    {"no status", nullptr, true, false, "the kernel's VGA arbiter gave no status"},
};

TEST(HardwareChecks, TheArbitersLockIsTakenOrTheRunRefused) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    for (const ArbiterCase& c : arbiter_cases) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        if (c.status) {
            ASSERT_EQ(write(ends[1], c.status, strlen(c.status)), (ssize_t)strlen(c.status));
        } else {
            shutdown(ends[1], SHUT_WR);
        }
        if (!c.takes_writes) shutdown(ends[1], SHUT_RD);
        std::string refusal;
        bool locked = false;
        try {
            locked = host::lock_vga_arbiter(ends[0]);
        } catch (const host::HardwareRefused& e) {
            refusal = e.what();
        }
        EXPECT_EQ(locked, c.locked) << c.name;
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, "") << c.name;
        else
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.name << ": " << refusal;
        char got[64] = {};
        shutdown(ends[0], SHUT_WR);
        ssize_t n = c.takes_writes ? read(ends[1], got, sizeof got - 1) : 0;
        EXPECT_EQ(std::string(got, n > 0 ? (size_t)n : 0), c.locked ? "lock io+mem" : "") << c.name;
        close(ends[0]);
        close(ends[1]);
    }
    // A status that cannot be read: a descriptor open for writing only.
    int fd = open("/dev/null", O_WRONLY);
    EXPECT_THROW(host::lock_vga_arbiter(fd), host::HardwareRefused);
    close(fd);
    sigaction(SIGPIPE, &old, nullptr);
}

// ---- the signals ------------------------------------------------------------------

// Runs body in a child process; its wait status. A core dump is kept from
// the test's folder.
int in_child(void (*body)()) {
    pid_t child = fork();
    if (child == 0) {
        rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// What a process does on each signal, 1 to SIGRTMAX: 'c' caught as a
// request, 'f' caught as a possible fault (with the sender's details),
// 'i' ignored, 'd' the default action, '-' none that can be asked about.
std::string dispositions() {
    std::string out;
    for (int s = 1; s <= SIGRTMAX; ++s) {
        struct sigaction a {};
        if (sigaction(s, nullptr, &a) != 0)
            out += '-';
        else if (a.sa_flags & SA_SIGINFO)
            out += 'f';
        else
            out += a.sa_handler == SIG_IGN ? 'i' : a.sa_handler == SIG_DFL ? 'd' : 'c';
    }
    return out;
}

// The dispositions of a child that caught the run's signals, through a pipe.
std::string dispositions_after_catching(void (*before)()) {
    static int pipe_ends[2];
    static void (*set_up)();
    set_up = before;
    if (pipe(pipe_ends) != 0) return "";
    in_child([] {
        set_up();
        host::catch_stop_signals();
        std::string d = dispositions();
        ssize_t n = write(pipe_ends[1], d.data(), d.size());
        (void)n;
    });
    close(pipe_ends[1]);
    char buf[128] = {};
    ssize_t n = read(pipe_ends[0], buf, sizeof buf);
    close(pipe_ends[0]);
    return std::string(buf, n > 0 ? (size_t)n : 0);
}

void ignore(int sig) {
    struct sigaction a {};
    a.sa_handler = SIG_IGN;
    sigaction(sig, &a, nullptr);
}

struct Disposition {
    int signal;
    char what;
};

// From signal(7): every signal whose default ends the process (term or
// core) is caught, the process's own faults by the handler that tells a
// sent one from a fault; SIGPIPE is ignored; those that cannot be caught,
// those whose default is to ignore, to stop or to continue keep it.
const Disposition expected_dispositions[] = {
    {SIGHUP, 'c'},    {SIGINT, 'c'},  {SIGQUIT, 'c'},  {SIGTERM, 'c'}, {SIGALRM, 'c'}, {SIGUSR1, 'c'}, {SIGUSR2, 'c'},
    {SIGVTALRM, 'c'}, {SIGPROF, 'c'}, {SIGXCPU, 'c'},  {SIGXFSZ, 'c'}, {SIGIO, 'c'},   {SIGPWR, 'c'},  {SIGSTKFLT, 'c'},
    {SIGSEGV, 'f'},   {SIGBUS, 'f'},  {SIGFPE, 'f'},   {SIGILL, 'f'},  {SIGABRT, 'f'}, {SIGTRAP, 'f'}, {SIGSYS, 'f'},
    {SIGPIPE, 'i'},   {SIGKILL, 'd'}, {SIGSTOP, 'd'},  {SIGCHLD, 'd'}, {SIGCONT, 'd'}, {SIGTSTP, 'd'}, {SIGTTIN, 'd'},
    {SIGTTOU, 'd'},   {SIGURG, 'd'},  {SIGWINCH, 'd'},
};

TEST(HardwareSignals, EverySignalThatEndsTheProcessIsCaught) {
    std::string got = dispositions_after_catching([] {});
    ASSERT_EQ(got.size(), (size_t)SIGRTMAX);
    for (const Disposition& d : expected_dispositions)
        EXPECT_EQ(got[(size_t)d.signal - 1], d.what) << host::signal_name(d.signal);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) EXPECT_EQ(got[(size_t)s - 1], 'c') << host::signal_name(s);
}

// A shell without job control starts a background job with SIGINT and
// SIGQUIT ignored, nohup with SIGHUP ignored: they stay so.
TEST(HardwareSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    std::string got = dispositions_after_catching([] {
        ignore(SIGINT);
        ignore(SIGQUIT);
        ignore(SIGHUP);
        ignore(SIGPIPE);
    });
    ASSERT_EQ(got.size(), (size_t)SIGRTMAX);
    EXPECT_EQ(got[SIGINT - 1], 'i');
    EXPECT_EQ(got[SIGQUIT - 1], 'i');
    EXPECT_EQ(got[SIGHUP - 1], 'i');
    EXPECT_EQ(got[SIGPIPE - 1], 'i');
    EXPECT_EQ(got[SIGTERM - 1], 'c');
}

// The pipe a child says it is ready on, before it waits for a signal.
int ready[2];

void wait_for_a_stop_signal() {
    host::catch_stop_signals();
    ssize_t n = write(ready[1], "r", 1);
    (void)n;
    while (!*host::stop_signal()) pause();
    _exit(*host::stop_signal());
}

// How a child that caught the run's signals ends on each: a request is
// stored where the run looks (the child exits with its number); the
// process's own fault keeps its default action, while the same signal
// sent by another process is a request.
struct EndCase {
    const char* name;
    void (*body)();
    int sent;  // sent by this, the parent, once the child is ready; 0: none
    bool by_signal;
    int number;  // the signal it died by, or its exit code
};

const EndCase end_cases[] = {
    {"SIGUSR1 raised",
     [] {
         host::catch_stop_signals();
         raise(SIGUSR1);
         raise(SIGTERM);
         _exit(*host::stop_signal());
     },
     0, false, SIGUSR1},
    {"SIGINT ignored at the start, raised",
     [] {
         ignore(SIGINT);
         host::catch_stop_signals();
         raise(SIGINT);
         _exit(*host::stop_signal());
     },
     0, false, 0},
    {"SIGRTMIN+3 raised",
     [] {
         host::catch_stop_signals();
         raise(SIGRTMIN + 3);
         _exit(*host::stop_signal() - SIGRTMIN);
     },
     0, false, 3},
    {"a write through a null pointer",
     [] {
         host::catch_stop_signals();
         *(volatile int*)(uintptr_t)std::stoi("0") = 1;
     },
     0, true, SIGSEGV},
    {"abort()",
     [] {
         host::catch_stop_signals();
         abort();
     },
     0, true, SIGABRT},
    {"SIGBUS raised by the process itself",
     [] {
         host::catch_stop_signals();
         raise(SIGBUS);
     },
     0, true, SIGBUS},
    {"SIGSEGV sent by another process", wait_for_a_stop_signal, SIGSEGV, false, SIGSEGV},
    {"SIGABRT sent by another process", wait_for_a_stop_signal, SIGABRT, false, SIGABRT},
    {"SIGXCPU sent by another process", wait_for_a_stop_signal, SIGXCPU, false, SIGXCPU},
    {"a request held back, then ended by",
     [] {
         host::catch_stop_signals();
         host::block_stop_signals();
         raise(SIGUSR2);
         if (*host::stop_signal() || host::held_stop_signal() != SIGUSR2) _exit(1);
         host::end_by_signal(SIGUSR2);
     },
     0, true, SIGUSR2},
};

TEST(HardwareSignals, RequestsAreStoredAndFaultsKeepTheirDefaultAction) {
    for (const EndCase& c : end_cases) {
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            c.body();
            _exit(0);
        }
        if (c.sent) {
            char r;
            ASSERT_EQ(read(ready[0], &r, 1), 1) << c.name;
            kill(child, c.sent);
        }
        close(ready[0]);
        close(ready[1]);
        int status = 0;
        waitpid(child, &status, 0);
        if (c.by_signal) {
            EXPECT_TRUE(WIFSIGNALED(status)) << c.name << ": status " << status;
            EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.number) << c.name;
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << c.name << ": status " << status;
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.number) << c.name;
        }
    }
}

TEST(HardwareSignals, NamesOfTheSignals) {
    EXPECT_EQ(host::signal_name(SIGINT), "SIGINT");
    EXPECT_EQ(host::signal_name(SIGVTALRM), "SIGVTALRM");
    EXPECT_EQ(host::signal_name(SIGSEGV), "SIGSEGV");
    EXPECT_EQ(host::signal_name(SIGRTMIN), "SIGRTMIN");
    EXPECT_EQ(host::signal_name(SIGRTMIN + 2), "SIGRTMIN+2");
    EXPECT_EQ(host::signal_name(SIGCHLD), "signal " + std::to_string(SIGCHLD));
}

// ---- the run's files -----------------------------------------------------------------

// MOV CX,2000 / L: OUT 80h,AL / LOOP L / MOV AX,4C00h / INT 21h: 2,000
// traced port writes, then the exit.
const std::vector<uint8_t> kManyPortWrites = {0xB9, 0xD0, 0x07, 0xE6, 0x80, 0xE2, 0xFC, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
// MOV CX,2000 / L: PUSH CX / MOV AH,40h / MOV BX,1 / MOV CX,64 / MOV DX,0 /
// INT 21h / POP CX / LOOP L / MOV AX,4C00h / INT 21h: 128,000 bytes to
// standard output.
const std::vector<uint8_t> kManyDosWrites = {0xB9, 0xD0, 0x07, 0x51, 0xB4, 0x40, 0xBB, 0x01, 0x00,
                                             0xB9, 0x40, 0x00, 0xBA, 0x00, 0x00, 0xCD, 0x21, 0x59,
                                             0xE2, 0xF0, 0xB8, 0x00, 0x4C, 0xCD, 0x21};

struct ClosedPipeCase {
    const char* option;
    const std::vector<uint8_t>* program;
    void (*attach)(linuxpc::LinuxPc& pc, std::ostream* file);
};

const ClosedPipeCase closed_pipe_cases[] = {
    {"--trace", &kManyPortWrites,
     [](linuxpc::LinuxPc& pc, std::ostream* file) {
         pc.run().trace.on = true;
         pc.run().trace.sink = file;
     }},
    {"--redirect", &kManyDosWrites,
     [](linuxpc::LinuxPc& pc, std::ostream* file) {
         pc.run().console.redirect_stdout = true;
         pc.run().console.redirect_sink = file;
     }},
};

// With SIGPIPE ignored, as for a run, a write to a pipe whose reader is
// gone fails: the run ends there, its ending naming the file and why;
// what comes after is dropped, and the file's end says it failed.
TEST(HardwareFiles, AFileToAClosedPipeEndsTheRunSayingSo) {
    struct sigaction ignore_pipe {
    }, old{};
    ignore_pipe.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore_pipe, &old);
    for (const ClosedPipeCase& c : closed_pipe_cases) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::string path = "/dev/fd/" + std::to_string(ends[1]);
        host::RunFile file(c.option, path);
        close(ends[1]);
        close(ends[0]);  // the reader goes
        StandPc t;
        c.attach(t.pc, file.stream());
        cpu::ComRun run;
        run.image = *c.program;
        run.instruction_budget = 10'000'000;
        cpu::ComResult r = cpu::run_com(t.pc, run);
        EXPECT_EQ(r.end, cpu::End::fault) << c.option;
        std::string want = std::string("the program stopped: ") + c.option + " " + path +
                           ": writing failed: Broken pipe at CS:IP 1000:01";
        EXPECT_EQ(host::ending_text(r).substr(0, want.size()), want) << c.option;
        file.keep_going();
        EXPECT_NO_THROW(*file.stream() << "after the run\n") << c.option;
        EXPECT_FALSE(file.finish()) << c.option;
        EXPECT_EQ(file.failure(), std::string(c.option) + " " + path + ": writing failed: Broken pipe") << c.option;
    }
    sigaction(SIGPIPE, &old, nullptr);
}

// A write that fails only when the file is finished (the last bytes held)
// is said then; a file that takes every byte finishes well.
TEST(HardwareFiles, AFailureAtTheEndIsSaidByFinish) {
    host::RunFile full("--trace", "/dev/full");
    *full.stream() << "a line\n";
    EXPECT_EQ(full.failure(), "");
    EXPECT_FALSE(full.finish());
    EXPECT_EQ(full.failure(), "--trace /dev/full: writing failed: No space left on device");

    char tmpl[] = "/tmp/vcprobe-runfile-XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    {
        host::RunFile kept("--redirect", tmpl);
        for (int i = 0; i < 3000; ++i) *kept.stream() << "line " << i << "\n";
        EXPECT_TRUE(kept.finish());
    }
    std::FILE* f = std::fopen(tmpl, "rb");
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    unlink(tmpl);
    long want = 0;
    for (int i = 0; i < 3000; ++i) want += 6 + (long)std::to_string(i).size();
    EXPECT_EQ(size, want);

    host::RunFile none("--trace", "");
    EXPECT_EQ(none.stream(), nullptr);
    EXPECT_TRUE(none.finish());
    EXPECT_THROW(host::RunFile("--trace", "/nonexistent/dir/file"), host::OptionError);
}

}  // namespace
