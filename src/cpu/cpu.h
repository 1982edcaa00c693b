// The emulated 386 that runs a DOS .COM program on a machine (pc/pc.h):
// it loads the image at offset 100h of a PSP, gives it DOS's start state
// and serves the DOS functions such a program uses (INT 21h 09h, 40h on
// handles 1 and 2, 4Ch, and INT 20h). Anything else the program or the
// BIOS code asks for ends the run with a message that names it and CS:IP.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace cpu {

constexpr size_t kComMaxBytes = 0xFF00;  // a .COM fills its segment from 100h up

struct ComRun {
    std::vector<uint8_t> image;       // the .COM file's bytes, at most kComMaxBytes
    std::vector<std::string> args;    // the arguments typed after its name
    uint16_t psp_segment = 0x1000;    // where DOS put the program's PSP
    uint16_t memory_top = 0xA000;     // the first segment past its block (PSP:2)
    uint64_t instruction_budget = 0;  // 0: no bound
    uint64_t vector_call_budget = 0;  // instructions one INT through the vector table may take; 0: no bound
    // Where a signal handler leaves the number of a signal that asks the run
    // to end: it ends before the next instruction, or after the return of a
    // call through the vector table under way (a BIOS call is not cut
    // half-way); null: not asked.
    const volatile std::sig_atomic_t* stop_signal = nullptr;
};

// How a run ended. Every way but exited is the program's fault, never the
// host's: each comes with a message that names it and CS:IP.
enum class End : uint8_t {
    exited,     // INT 21h 4Ch or INT 20h: exit_code holds the code
    fault,      // an unserved DOS function or interrupt, a halt, an image that cannot load
    exception,  // a CPU exception (divide error, #GP, #UD ...)
    budget,     // the budget ran out: instructions, string iterations and the machine's work
    bound,      // the machine's bound of what it keeps (pc::Bound)
    hang,       // the machine's own limit of steps or time
    refused,    // the machine refused an access or call (pc::Refused)
    signal,     // a signal asked it to end (ComRun::stop_signal): signal holds its number
};

struct ComResult {
    End end = End::fault;
    uint8_t exit_code = 0;
    int signal = 0;
    uint64_t instructions = 0;  // instructions executed
    uint64_t work = 0;          // what the budget was charged: instructions, iterations, the machine's work
    std::string message;        // what ended a run that did not exit, with CS:IP
};

// How a run ends that a machine's stop (pc::MachineStop) ends.
End end_of(pc::Stop why);

// Runs the program once on machine to its end or its budget.
ComResult run_com(pc::Pc& machine, const ComRun& run);

// Runs the handler of INT vector that the vector table in machine's memory
// points at, with the registers r, as a program's INT would, until it
// returns or budget instructions pass (0: no bound). True when it returned
// (r holds its answer); false with message set when it did not.
bool call_vector(pc::Pc& machine, uint8_t vector, pc::Regs& r, uint64_t budget, std::string& message);

// The same for the start of a board that the PC did not start (its entry
// at C000:0003 behind vector): code in the pages of the video BIOS's image
// counts as the video BIOS's throughout, even in pages the start wrote
// (a video BIOS's start writes into its own shadowed image) and in the
// handlers it hooks on the way.
bool call_board_start(pc::Pc& machine, uint8_t vector, pc::Regs& r, uint64_t budget, std::string& message);

}  // namespace cpu
