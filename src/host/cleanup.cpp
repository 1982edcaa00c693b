// The clean-up of a run on this PC's board.
#include "host/cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "cpu/cpu.h"

namespace host {

namespace {

volatile std::sig_atomic_t caught = 0;

const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const char* const stop_signal_names[] = {"SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"};

extern "C" void on_stop_signal(int sig) { caught = sig; }

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stop_signals) sigaddset(&set, s);
    return set;
}

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", v & 0xFFu);
    return buf;
}

}  // namespace

void catch_stop_signals() {
    struct sigaction a {};
    a.sa_handler = on_stop_signal;
    sigemptyset(&a.sa_mask);
    a.sa_flags = 0;
    for (int s : stop_signals) sigaction(s, &a, nullptr);
}

const volatile std::sig_atomic_t* stop_signal() { return &caught; }

void block_stop_signals() {
    sigset_t set = stop_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void end_by_signal(int sig) {
    std::fflush(nullptr);
    struct sigaction a {};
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
    for (size_t i = 0; i < sizeof stop_signals / sizeof *stop_signals; ++i)
        if (stop_signals[i] == sig) return stop_signal_names[i];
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
