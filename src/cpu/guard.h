// The guard around the emulator: the checks that keep the emulator's own
// faults off the host, the pieces a long string instruction runs in, and
// the state before each instruction to which an exception the program
// handles returns. Internal to src/cpu.
#pragma once

#include <x86emu.h>

#include <array>
#include <cstdint>

namespace cpu {

struct Session;

// What the fetches of the instruction being decoded have shown so far.
struct Decoding {
    int opcode_at = -1;   // offset of its first byte past the prefixes; -1: still in them
    int operand_at = -1;  // offset of the byte after an opcode that needs it looked at
    uint8_t opcode = 0;
    unsigned divisor_bytes = 0;  // IDIV of the most negative dividend: the width of its memory operand
    bool lock = false;           // a LOCK prefix came
    uint8_t lock_check = 0;      // what the byte at operand_at must be for LOCK (LockCheck in guard.cpp)
};

// A REP string instruction that is running, or has just run one piece.
struct RepPiece {
    bool active = false;
    uint32_t eip = 0;          // where the instruction begins (its prefixes)
    bool addr32 = false;       // the count is ECX, not CX
    bool conditional = false;  // CMPS or SCAS: REPE/REPNE may end it early
    bool repe = false;
    uint32_t set = 0;   // the count it was given for this piece
    uint32_t rest = 0;  // the count kept back for the pieces after it
    // Its bytes as first decoded (prefixes and opcode): the pieces after
    // the first are fetched as these, as a 386 runs the instruction it
    // decoded to its end, whatever the instruction wrote over itself.
    std::array<uint8_t, 15> bytes{};
    unsigned length = 0;
    bool replay = false;  // the instruction now fetched is such a piece
};

// The general registers, EIP and EFLAGS as the emulator keeps them, and the
// segment selectors, before the instruction: what a fault returns to.
struct Snapshot {
    std::array<uint32_t, 10> regs{};  // EAX ECX EDX EBX as x86emu lays them, then ESP EBP ESI EDI EIP EFLAGS
    std::array<uint16_t, 6> segs{};   // ES CS SS DS FS GS
};

// The instruction's writes to plain memory, with the bytes they replaced,
// so that a fault takes them back; and whether it did what cannot be taken
// back (a port access, a write to the machine's own memory).
struct Undo {
    struct Write {
        uint8_t* at;
        uint32_t old;
        unsigned bytes;
    };
    static constexpr unsigned kWrites = 64;  // PUSHA writes 8, ENTER at most 33
    std::array<Write, kWrites> writes;
    unsigned count = 0;
    bool lost = false;     // more writes than kWrites
    bool touched = false;  // a port or the machine's own memory
};

struct Guard {
    Decoding decoding;
    bool inspect = true;  // the fetches of this instruction are looked at (inspect_fetch)
    RepPiece rep;
    Snapshot before;
    Undo undo;
    bool trap = false;  // TF was set as the instruction began: a single-step trap follows it
};

// Before each instruction: the piece of a string instruction just run is
// settled, the state is kept for a fault to return to, and whether the new
// instruction's fetches need a look is told from its first bytes.
void guard_next_instruction(Session& s);

// A fetch of the instruction's bytes (value as fetched), while
// Guard::inspect is set: a fetch the emulator must not make raises its
// exception and answers NOPs; an opcode the guard watches is noted.
void inspect_fetch(Session& s, unsigned bytes, u32& value);

// A data read while Decoding::divisor_bytes is set: the memory divisor of
// IDIV, made 0 when the division would trap on the host.
void divisor_read(Session& s, unsigned bytes, u32& value);

// An exception of the instruction that goes to a handler of the program's:
// the state is put back as a 386 leaves it (as before the instruction; for
// a string instruction, after its last whole iteration). False when that
// cannot be done exactly (it reached a port or the machine's own memory
// before the fault, or wrote more than Undo keeps): the run ends instead.
bool guard_restore(Session& s);

// A fault is raised: the rest of the instruction's accesses are not made.
inline bool fault_pending(const x86emu_t* e) { return (e->x86.intr_type & (INTR_TYPE_FAULT | INTR_MODE_RESTART)) != 0; }

}  // namespace cpu
