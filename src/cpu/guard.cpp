// The guard: what the emulator's own code cannot be trusted with.
//
// The emulator is a shared library of Debian's that this program does not
// change. Where its code would fault the host, overrun its own buffers or
// run without the budget looking, the guard steps in first; each mend says
// why below:
//   AAM with a base of 0          the emulator divides by the base on the host, which traps
//   IDIV of the most negative     the quotient overflows the host's own division, which traps
//     dividend by -1
//   an instruction of more than   the decoder takes prefixes without bound, past what its
//     15 bytes                    buffers hold; a 386 raises #GP past 15 bytes
//   a fetch past CS's limit       the emulator fetches there without a look at the limit; a 386
//                                 raises #GP
//   REP string instructions       the emulator runs the whole count as one instruction, so the
//                                 budget is never looked at inside it; it runs in pieces here
// Each is caught as the CPU fetches the instruction's bytes, which arrive
// one fetch at a time through memio: the bytes so far are in instr_buf, the
// prefixes already in the mode. Nothing here reads memory or ports of its
// own; it looks at the fetched bytes and the registers.
#include "cpu/guard.h"

#include "cpu/session.h"

namespace cpu {

namespace {

constexpr unsigned kMaxInstructionBytes = 15;  // a longer instruction is a #GP on a 386
constexpr uint8_t kDivideError = 0x00;
constexpr uint8_t kGeneralProtection = 0x0D;
// A string instruction runs at most this many iterations at a time; the
// rest of its count runs as the same instruction again, as a 386 resumes an
// interrupted one, so that the budget is looked at between the pieces.
constexpr uint32_t kRepPiece = 4096;

// What the first bytes of an instruction are to the checks below.
enum ByteKind : uint8_t {
    kOpcode,    // an opcode with nothing to look at
    kPrefix,    // a prefix: the opcode is still to come
    kWatched,   // D4h (AAM) and F7h (IDIV among others): the next byte is looked at
    kStringOp,  // INS, OUTS, MOVS, CMPS, STOS, LODS, SCAS: a REP prefix makes a loop of it
};

struct ByteKinds {
    ByteKind kind[256];
    constexpr ByteKinds() : kind() {
        for (int p : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65,  // segment overrides
                      0x66, 0x67,                          // operand and address size
                      0xF0, 0xF2, 0xF3})                   // LOCK, REPNE, REPE
            kind[p] = kPrefix;
        kind[0xD4] = kind[0xF7] = kWatched;
        for (int op : {0x6C, 0x6D, 0x6E, 0x6F, 0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF})
            kind[op] = kStringOp;
    }
};
constexpr ByteKinds kByteKinds;

// The general registers in the order a ModR/M byte numbers them.
uint32_t& general_reg(x86emu_t* e, unsigned n) {
    x86emu_regs_t& x = e->x86;
    uint32_t* regs[8] = {&x.R_EAX, &x.R_ECX, &x.R_EDX, &x.R_EBX, &x.R_ESP, &x.R_EBP, &x.R_ESI, &x.R_EDI};
    return *regs[n & 7];
}

// A REP string instruction starts: its count is charged as it runs, and a
// count past one piece runs a piece at a time.
void start_rep(Session& s, uint8_t op) {
    x86emu_t* e = s.emu;
    RepPiece& r = s.guard.rep;
    r = RepPiece{};
    r.active = true;
    r.eip = e->x86.saved_eip;
    r.addr32 = (e->x86.mode & _MODE_ADDR32) != 0;
    r.conditional = op == 0xA6 || op == 0xA7 || op == 0xAE || op == 0xAF;
    r.repe = (e->x86.mode & _MODE_REPE) != 0;
    uint32_t count = r.addr32 ? e->x86.R_ECX : e->x86.R_CX;
    r.set = count;
    if (count <= kRepPiece) return;
    r.set = kRepPiece;
    r.rest = count - kRepPiece;
    if (r.addr32)
        e->x86.R_ECX = kRepPiece;
    else
        e->x86.R_CX = (uint16_t)kRepPiece;
}

// After a piece: its iterations are charged; when the count ran out with
// more kept back (and REPE/REPNE did not end it), the instruction runs
// again from its first prefix with the rest.
void settle_rep(Session& s) {
    x86emu_t* e = s.emu;
    RepPiece& r = s.guard.rep;
    r.active = false;
    uint32_t left = r.addr32 ? e->x86.R_ECX : e->x86.R_CX;
    s.budget.extra += r.set - left;
    if (!r.rest) return;
    bool zf = (e->x86.R_FLG & FB_ZF) != 0;
    bool ended_by_compare = r.conditional && (left != 0 || (r.repe ? !zf : zf));
    if (r.addr32)
        e->x86.R_ECX = left + r.rest;
    else
        e->x86.R_CX = (uint16_t)(left + r.rest);
    if (ended_by_compare) return;
    e->x86.R_EIP = r.eip;
    e->x86.saved_eip = r.eip;
}

// IDIV of the most negative dividend by -1 overflows the host's own
// division, which traps. A register divisor is seen here and made 0 (the
// emulator then raises the divide error without dividing); a memory one is
// watched for as it is read (divisor_read).
void check_idiv(Session& s, uint8_t modrm) {
    x86emu_t* e = s.emu;
    bool wide = (e->x86.mode & _MODE_DATA32) != 0;
    bool most_negative =
        wide ? e->x86.R_EDX == 0x80000000u && e->x86.R_EAX == 0 : e->x86.R_DX == 0x8000 && e->x86.R_AX == 0;
    if (!most_negative) return;
    if (modrm >> 6 != 3) {
        s.guard.decoding.divisor_bytes = wide ? 4 : 2;
        return;
    }
    uint32_t& divisor = general_reg(e, modrm);
    if ((divisor & all_ones(wide ? 4 : 2)) != all_ones(wide ? 4 : 2)) return;
    cpu_exception(s, kDivideError);
    divisor &= wide ? 0 : 0xFFFF0000u;
}

// The byte after the opcode: AAM's base, or F7's ModR/M.
void operand_byte(Session& s, u32& value) {
    if (s.guard.decoding.opcode == 0xD4 && value == 0) {
        cpu_exception(s, kDivideError);  // AAM 0: the emulator would divide by it
        value = 1;
    } else if (s.guard.decoding.opcode == 0xF7 && (value >> 3 & 7) == 7) {
        check_idiv(s, (uint8_t)value);
    }
}

// The opcode, when it is one of those the checks watch for.
__attribute__((noinline)) void watched_opcode(Session& s, unsigned at, uint8_t op) {
    Decoding& d = s.guard.decoding;
    d.opcode_at = (int)at;
    d.opcode = op;
    if (kByteKinds.kind[op] == kWatched) d.operand_at = (int)at + 1;
    if (kByteKinds.kind[op] == kStringOp && (s.emu->x86.mode & (_MODE_REPE | _MODE_REPNE))) start_rep(s, op);
}

// An instruction whose first bytes, in a plain page, show at most four
// prefixes and then an opcode that none of the checks watch, 15 bytes or
// more inside its segment's limit, cannot fail them: at most 4 + 11 bytes
// long, it needs no look at its fetches. This is the bulk of instructions.
bool needs_no_inspection(const Session& s) {
    const x86emu_t* e = s.emu;
    if ((uint64_t)e->x86.R_EIP + kMaxInstructionBytes - 1 > e->x86.R_CS_LIMIT) return false;
    constexpr unsigned kLook = 5;
    const uint8_t* p = plain_bytes(s.pages, (e->x86.R_CS_BASE + e->x86.R_EIP) & kAddressMask, kLook);
    if (!p) return false;
    for (unsigned i = 0; i < kLook; ++i) {
        ByteKind k = kByteKinds.kind[p[i]];
        if (k != kPrefix) return k == kOpcode;
    }
    return false;
}

}  // namespace

void guard_next_instruction(Session& s) {
    if (s.guard.rep.active) settle_rep(s);
    s.guard.decoding = Decoding{};
    s.guard.inspect = !needs_no_inspection(s);
}

// One past 15 bytes (a run of prefixes) or past the code segment's limit is
// a #GP, before the emulator's decoder overruns its buffers; the fetch then
// answers NOPs so that its prefix loop ends, and the instruction does not
// run.
void inspect_fetch(Session& s, unsigned bytes, u32& value) {
    x86emu_t* e = s.emu;
    Decoding& d = s.guard.decoding;
    unsigned at = e->x86.instr_len;
    if (at + bytes > kMaxInstructionBytes || (uint64_t)e->x86.R_EIP + bytes - 1 > e->x86.R_CS_LIMIT) {
        cpu_exception(s, kGeneralProtection);
        value = 0x90909090u;
        return;
    }
    if (d.opcode_at < 0 && bytes == 1) {
        ByteKind k = kByteKinds.kind[value & 0xFF];
        if (k == kOpcode)
            d.opcode_at = (int)at;
        else if (k != kPrefix)
            watched_opcode(s, at, (uint8_t)value);
    } else if ((int)at == d.operand_at && bytes == 1) {
        operand_byte(s, value);
    }
}

void divisor_read(Session& s, unsigned bytes, u32& value) {
    if (s.guard.decoding.divisor_bytes != bytes) return;
    s.guard.decoding.divisor_bytes = 0;
    if (value != all_ones(bytes)) return;
    cpu_exception(s, kDivideError);
    value = 0;  // the emulator's own zero check raises it without dividing
}

}  // namespace cpu
