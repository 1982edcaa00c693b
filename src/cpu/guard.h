// The guard around the emulator: the checks that keep the emulator's own
// faults off the host, and the pieces a long string instruction runs in.
// Internal to src/cpu.
#pragma once

#include <x86emu.h>

#include <cstdint>

namespace cpu {

struct Session;

// What the fetches of the instruction being decoded have shown so far.
struct Decoding {
    int opcode_at = -1;   // offset of its first byte past the prefixes; -1: still in them
    int operand_at = -1;  // offset of the byte after an opcode that needs it looked at
    uint8_t opcode = 0;
    unsigned divisor_bytes = 0;  // IDIV of the most negative dividend: the width of its memory operand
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
};

struct Guard {
    Decoding decoding;
    bool inspect = true;  // the fetches of this instruction are looked at (inspect_fetch)
    RepPiece rep;
};

// Before each instruction: the piece of a string instruction just run is
// settled, and whether the new instruction's fetches need a look is told
// from its first bytes.
void guard_next_instruction(Session& s);

// A fetch of the instruction's bytes (value as fetched), while
// Guard::inspect is set: a fetch the emulator must not make ends the run and
// answers NOPs; an opcode the guard watches is noted.
void inspect_fetch(Session& s, unsigned bytes, u32& value);

// A data read while Decoding::divisor_bytes is set: the memory divisor of
// IDIV, made 0 when the division would trap on the host.
void divisor_read(Session& s, unsigned bytes, u32& value);

}  // namespace cpu
