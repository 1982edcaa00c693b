// One run of the emulated CPU: what each part of the CPU keeps for it (the
// budget, the page table, the guard, the calls through the vector table,
// the end), and the few calls by which a part charges the budget or ends
// the run. Internal to src/cpu.
#pragma once

#include <x86emu.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/guard.h"
#include "cpu/pages.h"

namespace cpu {

constexpr uint32_t kAddressMask = pc::kAddressSpace - 1;  // real mode wraps at 1 MB (A20 off)
constexpr uint32_t kVectors = 256;
constexpr uint32_t kRomStart = pc::kVideoRomStart;  // the video BIOS, option ROMs and the system BIOS up to 1 MB

// Memory accesses an instruction makes within its one unit of the budget;
// each one past it (the write of a read-modify-write, PUSHA, ENTER with a
// deep nesting level, an INT through the vector table) is a unit of its
// own, so that no instruction costs much more host time than a unit buys:
// a unit is about the time of a jump. String iterations are charged as
// iterations instead.
constexpr unsigned kAccessesInAUnit = 1;

// The budget's count: one an instruction, one a string iteration, and the
// work the CPU and the machine did for the program's calls.
struct Budget {
    uint64_t limit = 0;       // work the run may take; 0: no bound
    uint64_t call_limit = 0;  // work one vectored call may take; 0: no bound
    // Instructions run, counted here: the emulator's own count is the
    // time stamp counter, which a program may write (WRMSR 10h).
    uint64_t instructions = 0;
    uint64_t extra = 0;         // work charged beyond one unit an instruction
    uint64_t machine_work = 0;  // the machine's work() when last charged
    unsigned accesses = 0;      // data accesses of this instruction so far
};

// An interrupt run through the vector table that has not returned yet.
struct PendingCall {
    uint32_t return_linear;  // where the IRET comes back to
    uint64_t start;          // work charged at the INT
    uint8_t vector;
    uint16_t ax, cs, ip;
    bool original;    // through the vector as it stood when the run started
    pc::Regs before;  // the registers at the INT
};

// The calls through the vector table, and what tells the firmware's code
// in them from the program's (pc::Code).
struct Calls {
    std::vector<PendingCall> pending;
    std::array<uint32_t, kVectors> vectors{};  // the vector table when the run started
    uint32_t video_bios_end = kRomStart;       // the video BIOS's image, from kRomStart
    bool board_start = false;                  // the image's code is the video BIOS's throughout
};

// How the run ended, once it has.
struct Ending {
    bool ended = false;
    bool halted = false;  // the CPU stopped on a HLT
    End end = End::fault;
    uint8_t exit_code = 0;
    int signal = 0;
    std::string message;
};

struct Session {
    pc::Pc& machine;
    x86emu_t* emu = nullptr;
    // Null in the runs of call_vector, which says why.
    const volatile std::sig_atomic_t* stop_signal = nullptr;
    Budget budget;
    Pages pages;
    Guard guard;
    Calls calls;
    Ending ending;
};

inline Session& session(x86emu_t* emu) { return *static_cast<Session*>(emu->_private); }

inline uint64_t used(const Session& s) { return s.budget.instructions + s.budget.extra; }

// A data access of the instruction: past the few its unit covers, a unit.
__attribute__((always_inline)) inline void count_access(Session& s) {
    if (++s.budget.accesses > kAccessesInAUnit && !s.guard.rep.active) ++s.budget.extra;
}

// The machine's work since it was last looked at goes to the budget.
void charge_machine(Session& s);

// Ends the run after the current instruction; the first reason stands.
void finish(Session& s, End end, const std::string& message);
void exit_with(Session& s, uint8_t code);
// A CPU exception ends the run: the program's fault, named with CS:IP
// (and why it did not go to the program's handler, when it has one).
void cpu_exception(Session& s, uint8_t vector, const std::string& why = "");
// Called in a catch block: the machine's exception ends the run.
void machine_failed(Session& s);

// Where the instruction being executed stands, as "at CS:IP ssss:oooo".
std::string where(const x86emu_t* emu);
std::string hex(unsigned value, int digits);

// The value of an access of 1, 2 or 4 bytes with every bit set: what a
// read gets that the machine could not answer.
inline uint32_t all_ones(unsigned bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u; }

}  // namespace cpu
