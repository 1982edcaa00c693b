// The clean-up of a run on this PC's board.
#include "host/cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "cpu/cpu.h"

namespace host {

namespace {

// Stays 0 until a stop signal arrives; a later signal overwrites an earlier one, so it holds the
// number of the last.
volatile std::sig_atomic_t caught = 0;

// Whether a signal is a request to end, whoever sends it, or a fault of
// the process's own when the kernel raises it.
enum class Cause : uint8_t { request, fault };

struct StopSignal {
    int number;
    const char* name;
    Cause cause;
};

// Every signal whose default action ends the process (term or core) and
// that can be caught; SIGKILL and SIGSTOP cannot, SIGPIPE is ignored
// instead, and those whose default is to stop (SIGTSTP, SIGTTIN, SIGTTOU)
// only pause a run, which goes on when continued. The real-time signals,
// whose default ends the process too, are caught beside these.
//
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS are what the
// kernel (or abort()) raises when vcprobe's own code faults; nothing of the
// emulated CPU raises them, since the CPU's exceptions are the program's
// and end its run as such. After such a fault the process's memory cannot
// be trusted to run a clean-up that calls the board's BIOS, and a handler
// that returned would run the faulting instruction again: the fault keeps
// its default action (a core dump). The same numbers sent by another
// process (kill -SEGV) are no fault of ours, and ask the run to end as
// SIGTERM does.
const StopSignal stop_signals[] = {
    {SIGHUP, "SIGHUP", Cause::request},   {SIGINT, "SIGINT", Cause::request},
    {SIGQUIT, "SIGQUIT", Cause::request}, {SIGTERM, "SIGTERM", Cause::request},
    {SIGALRM, "SIGALRM", Cause::request}, {SIGUSR1, "SIGUSR1", Cause::request},
    {SIGUSR2, "SIGUSR2", Cause::request}, {SIGVTALRM, "SIGVTALRM", Cause::request},
    {SIGPROF, "SIGPROF", Cause::request}, {SIGXCPU, "SIGXCPU", Cause::request},
    {SIGXFSZ, "SIGXFSZ", Cause::request}, {SIGIO, "SIGIO", Cause::request},
    {SIGPWR, "SIGPWR", Cause::request},   {SIGSTKFLT, "SIGSTKFLT", Cause::request},
    {SIGSEGV, "SIGSEGV", Cause::fault},   {SIGBUS, "SIGBUS", Cause::fault},
    {SIGFPE, "SIGFPE", Cause::fault},     {SIGILL, "SIGILL", Cause::fault},
    {SIGABRT, "SIGABRT", Cause::fault},   {SIGTRAP, "SIGTRAP", Cause::fault},
    {SIGSYS, "SIGSYS", Cause::fault},
};

sigset_t held_before;  // the signal mask block_stop_signals replaced

extern "C" void on_stop_signal(int sig) {
    if (!caught) caught = sig;
}

// Sent by another process (kill, sigqueue, tgkill: a code of zero or
// below): a request; raised by the kernel for a fault, or by this process
// itself (abort): the default action, at once.
extern "C" void on_fault_signal(int sig, siginfo_t* info, void*) {
    if (info->si_code <= 0 && info->si_pid != getpid()) {
        on_stop_signal(sig);
        return;
    }
    struct sigaction a {};
    a.sa_handler = SIG_DFL;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, nullptr);
    raise(sig);  // held back until the handler returns, then the default action
}

// Every signal of the table and every real-time one.
sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const StopSignal& s : stop_signals) sigaddset(&set, s.number);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

// Installs the handler for sig unless sig was ignored when vcprobe started.
void catch_one(int sig, Cause cause) {
    struct sigaction a {
    }, old{};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    sigfillset(&a.sa_mask);  // no handler interrupts another
    if (cause == Cause::fault) {
        a.sa_sigaction = on_fault_signal;
        a.sa_flags = SA_SIGINFO;
    } else {
        a.sa_handler = on_stop_signal;
    }
    sigaction(sig, &a, nullptr);
}

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", v & 0xFFu);
    return buf;
}

}  // namespace

void catch_stop_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    for (const StopSignal& s : stop_signals) catch_one(s.number, s.cause);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catch_one(s, Cause::request);
}

const volatile std::sig_atomic_t* stop_signal() { return &caught; }

void block_stop_signals() {
    sigset_t set = stop_set();
    sigprocmask(SIG_BLOCK, &set, &held_before);
}

int held_stop_signal() {
    sigset_t pending, set = stop_set();
    if (sigpending(&pending) != 0) return 0;
    for (int s = 1; s <= SIGRTMAX; ++s)
        if (sigismember(&set, s) && sigismember(&pending, s) && !sigismember(&held_before, s)) return s;
    return 0;
}

void end_by_signal(int sig) {
    // Neither a death by signal nor _exit writes out stdio buffers, so pending output would be
    // lost without this.
    std::fflush(nullptr);
    struct sigaction a {};
    // With on_stop_signal still installed, raise would only store the number again and the process
    // would live on.
    a.sa_handler = SIG_DFL;
    sigemptyset(&a.sa_mask);
    sigaction(sig, &a, nullptr);
    raise(sig);  // held back while blocked: it comes with the unblock
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + sig);  // a default action that does not end the process
}

std::string signal_name(int sig) {
    for (const StopSignal& s : stop_signals)
        if (s.number == sig) return s.name;
    if (sig >= SIGRTMIN && sig <= SIGRTMAX)
        return sig == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
    return "signal " + std::to_string(sig);
}

std::string clean_up(linuxpc::LinuxPc& pc, const CleanUpPlan& plan) {
    pc.restore.arm(std::chrono::steady_clock::now() + kCleanUpBound);
    std::string said;
    bool copies = pc.restore_start_copies();
    if (!copies) said += "; the ROMs could not be mapped again";
    size_t registers = pc.restore.changed();
    try {
        pc.restore.put_back(pc);
        if (registers) said += "; " + std::to_string(registers) + " extended registers put back";
    } catch (const std::exception& e) {
        said += std::string("; the extended registers could not all be put back: ") + e.what();
    }
    if (size_t config = pc.put_back_config()) said += "; " + std::to_string(config) + " configuration bytes put back";
    if (!plan.set_mode) return said;
    if (!copies) return said + "; mode " + hex2(plan.start_mode) + " not set again over the run's ROMs";
    pc::Regs regs{};
    regs.eax() = plan.start_mode & 0x7Fu;
    std::string why;
    if (!cpu::call_vector(pc, 0x10, regs, plan.call_budget, why))
        return said + "; mode " + hex2(plan.start_mode) + " could not be set again: " + why;
    return said + "; mode " + hex2(plan.start_mode) + " set again";
}

}  // namespace host
