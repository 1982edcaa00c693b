// A run on this PC's board that does not end by the program's own exit:
// the signals that ask it to end, and the clean-up that leaves the board
// as a run that ended leaves it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>

#include "linuxpc/linux_pc.h"

namespace host {

// The wall time the whole clean-up may take: a mode set takes tens of
// milliseconds, under an emulator too.
constexpr std::chrono::milliseconds kCleanUpBound{3000};

// Every signal whose default action ends the process and that can be
// caught, from now on: each handler only stores the first signal's number
// where stop_signal() points (no SA_RESTART, so that a host sleep or a
// blocked write is cut short). A signal that was ignored when vcprobe
// started (a background job of a shell without job control, nohup) stays
// ignored; SIGPIPE is ignored, so that a write to a closed pipe is an
// error of that write, not the end of the process.
void catch_stop_signals();
const volatile std::sig_atomic_t* stop_signal();

// Holds those signals back, so that none cuts the clean-up.
void block_stop_signals();

// One of those signals that came while they were held back; 0: none.
int held_stop_signal();

// Ends the process by sig with its default action, as if it had not been
// caught (the shell sees 128 + sig).
[[noreturn]] void end_by_signal(int sig);

// "SIGINT", "SIGRTMIN+2" and the like; "signal N" for another.
std::string signal_name(int sig);

// What the clean-up is to do after a run that did not end.
struct CleanUpPlan {
    bool set_mode = false;  // set start_mode again through the board's BIOS
    uint8_t start_mode = 0;
    uint64_t call_budget = 0;  // of that BIOS call
};

// Puts the board back: the start copies of memory the BIOS runs on, the
// registers the program changed (last first), then the mode, all within
// kCleanUpBound. What it did, and what it could not do, for standard error.
std::string clean_up(linuxpc::LinuxPc& pc, const CleanUpPlan& plan);

}  // namespace host
