// The guard: what the emulator's own code cannot be trusted with.
//
// The emulator is built from Debian's source with this project's patches
// (third_party/libx86emu/patches), which mend what it computes. Where its
// code would fault the host, overrun its own buffers or run without the
// budget looking, the guard steps in first; each mend says why below:
//   AAM with a base of 0          the emulator divides by the base on the host, which traps
//   IDIV of the most negative     the quotient overflows the host's own division, which traps
//     dividend by -1
//   an instruction of more than   the decoder takes prefixes without bound, past what its
//     15 bytes                    buffers hold; a 386 raises #GP past 15 bytes
//   a fetch past CS's limit       the emulator fetches there without a look at the limit, and
//                                 wraps IP at 16 bits first; a 386 raises #GP
//   LOCK before an instruction    the emulator ignores the prefix; a 386 raises #UD unless the
//     that cannot be locked       instruction is one of those that write memory it lists
//   REP string instructions       the emulator runs the whole count as one instruction, so the
//                                 budget is never looked at inside it; it runs in pieces here,
//                                 each piece after the first fetched as the bytes first decoded
// Each is caught as the CPU fetches the instruction's bytes, which arrive
// one fetch at a time through memio: the bytes so far are in instr_buf, the
// prefixes already in the mode. Nothing here reads memory or ports of its
// own; it looks at the fetched bytes and the registers, and a fault puts
// back only the bytes the instruction's own writes replaced.
//
// An exception the emulator or the guard raises is delivered to a handler
// the program installed (emulator.cpp) with the state a 386 leaves: the
// guard keeps the registers before each instruction and the bytes its
// writes replaced, and puts them back (guard_restore).
#include "cpu/guard.h"

#include <cstddef>
#include <cstring>

#include "cpu/session.h"

namespace cpu {

namespace {

constexpr unsigned kMaxInstructionBytes = 15;  // a longer instruction is a #GP on a 386
constexpr uint8_t kDivideError = 0x00;
constexpr uint8_t kInvalidOpcode = 0x06;
constexpr uint8_t kGeneralProtection = 0x0D;
constexpr uint8_t kLock = 0xF0;
constexpr uint8_t kNop = 0x90;
constexpr uint8_t kUd2 = 0x0B;  // 0F 0B: an opcode the emulator raises #UD for itself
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

// What LOCK needs of the byte at Decoding::operand_at (386 manual, LOCK:
// ADD, ADC, AND, BT, BTS, BTR, BTC, OR, SBB, SUB, XOR, XCHG, NOT, NEG, INC
// and DEC, each with a memory destination).
enum LockCheck : uint8_t {
    kLockNone,
    kLockMemory,   // a ModR/M byte of a memory operand
    kLockGroup80,  // 80h-83h: a memory operand, not CMP (/7)
    kLockGroupF6,  // F6h, F7h: a memory operand, NOT (/2) or NEG (/3)
    kLockGroupFE,  // FEh, FFh: a memory operand, INC (/0) or DEC (/1)
    kLockTwoByte,  // 0Fh: the second opcode byte, BT/BTS/BTR/BTC
    kLockGroupBA,  // 0F BAh: a memory operand, BT/BTS/BTR/BTC (/4-/7)
};

// The opcodes LOCK may stand before, and what their next byte must be.
struct LockKinds {
    LockCheck check[256];
    constexpr LockKinds() : check() {
        for (int op : {0x00, 0x01, 0x08, 0x09, 0x10, 0x11, 0x18, 0x19, 0x20, 0x21, 0x28, 0x29, 0x30, 0x31, 0x86, 0x87})
            check[op] = kLockMemory;
        for (int op : {0x80, 0x81, 0x82, 0x83}) check[op] = kLockGroup80;
        check[0xF6] = check[0xF7] = kLockGroupF6;
        check[0xFE] = check[0xFF] = kLockGroupFE;
        check[0x0F] = kLockTwoByte;
    }
};
constexpr LockKinds kLockKinds;

void raise(Session& s, uint8_t vector) { x86emu_intr_raise(s.emu, vector, INTR_TYPE_FAULT | INTR_MODE_RESTART, 0); }

// The general registers in the order a ModR/M byte numbers them.
uint32_t& general_reg(x86emu_t* e, unsigned n) {
    x86emu_regs_t& x = e->x86;
    uint32_t* regs[8] = {&x.R_EAX, &x.R_ECX, &x.R_EDX, &x.R_EBX, &x.R_ESP, &x.R_EBP, &x.R_ESI, &x.R_EDI};
    return *regs[n & 7];
}

// A REP string instruction starts (its opcode op fetched at offset at):
// its count is charged as it runs, and a count past one piece runs a piece
// at a time.
void start_rep(Session& s, unsigned at, uint8_t op) {
    x86emu_t* e = s.emu;
    RepPiece& r = s.guard.rep;
    r = RepPiece{};
    r.active = true;
    r.length = at + 1;
    std::memcpy(r.bytes.data(), e->x86.instr_buf, at);
    r.bytes[at] = op;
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

// A piece ends: its iterations are charged and the count kept back goes
// back into CX or ECX; the count the piece itself left.
uint32_t end_piece(Session& s) {
    x86emu_t* e = s.emu;
    RepPiece& r = s.guard.rep;
    r.active = false;
    uint32_t left = r.addr32 ? e->x86.R_ECX : e->x86.R_CX;
    s.budget.extra += r.set - left;
    if (r.addr32)
        e->x86.R_ECX = left + r.rest;
    else
        e->x86.R_CX = (uint16_t)(left + r.rest);
    return left;
}

// After a piece: when the count ran out with more kept back (and
// REPE/REPNE did not end it), the instruction runs again from its first
// prefix with the rest.
void settle_rep(Session& s) {
    x86emu_t* e = s.emu;
    RepPiece& r = s.guard.rep;
    uint32_t left = end_piece(s);
    if (!r.rest) return;
    bool zf = (e->x86.R_FLG & FB_ZF) != 0;
    bool ended_by_compare = r.conditional && (left != 0 || (r.repe ? !zf : zf));
    if (ended_by_compare) return;
    e->x86.R_EIP = r.eip;
    e->x86.saved_eip = r.eip;
    r.replay = true;
}

// A fault inside a piece: the count left is the instruction's with the
// rest kept back, and it does not run again.
void settle_rep_at_fault(Session& s) { end_piece(s); }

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
    raise(s, kDivideError);
    divisor &= wide ? 0 : 0xFFFF0000u;
}

// The byte after LOCK's opcode (at offset at): a ModR/M byte that must name
// memory and, for a group, an operation that takes LOCK; or the second
// byte of a two-byte opcode. A 386 raises #UD for any other. The
// instruction then runs without effect: the guard puts its registers and
// memory back as the #UD is delivered.
void lock_operand(Session& s, unsigned at, u32& value) {
    Decoding& d = s.guard.decoding;
    uint8_t b = (uint8_t)value;
    unsigned mod = b >> 6, reg = b >> 3 & 7;
    LockCheck c = (LockCheck)d.lock_check;
    d.lock_check = kLockNone;
    bool ok = true;
    switch (c) {
    case kLockMemory: ok = mod != 3; break;
    case kLockGroup80: ok = mod != 3 && reg != 7; break;
    case kLockGroupF6: ok = mod != 3 && (reg == 2 || reg == 3); break;
    case kLockGroupFE: ok = mod != 3 && reg <= 1; break;
    case kLockGroupBA: ok = mod != 3 && reg >= 4; break;
    case kLockTwoByte:
        if (b == 0xA3 || b == 0xAB || b == 0xB3 || b == 0xBB || b == 0xBA) {
            d.lock_check = b == 0xBA ? kLockGroupBA : kLockMemory;
            d.operand_at = (int)at + 1;
        } else {
            ok = false;
            value = kUd2;
        }
        break;
    case kLockNone: break;
    }
    if (!ok) raise(s, kInvalidOpcode);
}

// The byte after the opcode: LOCK's check, AAM's base, or F7's ModR/M.
void operand_byte(Session& s, unsigned at, u32& value) {
    Decoding& d = s.guard.decoding;
    if (d.lock_check != kLockNone) lock_operand(s, at, value);
    if (d.opcode == 0xD4 && value == 0) {
        raise(s, kDivideError);  // AAM 0: the emulator would divide by it
        value = 1;
    } else if (d.opcode == 0xF7 && (int)at == d.opcode_at + 1 && (value >> 3 & 7) == 7) {
        check_idiv(s, (uint8_t)value);
    }
}

// The opcode after a LOCK prefix: one that cannot take it raises #UD and
// is answered as a NOP, so that it does not run; one that may has its next
// byte looked at.
bool lock_opcode(Session& s, unsigned at, uint8_t op, u32& value) {
    Decoding& d = s.guard.decoding;
    d.lock_check = kLockKinds.check[op];
    if (d.lock_check == kLockNone) {
        raise(s, kInvalidOpcode);
        value = kNop;
        d.opcode_at = (int)at;
        d.opcode = kNop;
        return false;
    }
    d.operand_at = (int)at + 1;
    return true;
}

// The opcode, when it is one of those the checks watch for.
__attribute__((noinline)) void watched_opcode(Session& s, unsigned at, uint8_t op) {
    Decoding& d = s.guard.decoding;
    d.opcode_at = (int)at;
    d.opcode = op;
    if (kByteKinds.kind[op] == kWatched) d.operand_at = (int)at + 1;
    if (kByteKinds.kind[op] == kStringOp && (s.emu->x86.mode & (_MODE_REPE | _MODE_REPNE))) start_rep(s, at, op);
}

bool is_string_instruction(const Decoding& d) { return d.opcode_at >= 0 && kByteKinds.kind[d.opcode] == kStringOp; }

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
        if (p[i] == kLock) return false;
    }
    return false;
}

// The state before the instruction, for a fault to return to.
static_assert(offsetof(x86emu_regs_t, spc) == offsetof(x86emu_regs_t, gen) + 4 * 4 &&
                  sizeof(x86emu_regs_t::gen) + sizeof(x86emu_regs_t::spc) == sizeof(Snapshot::regs),
              "the general registers, EIP and EFLAGS lie together, as the snapshot copies them");

__attribute__((always_inline)) inline void keep_state(Session& s) {
    const x86emu_regs_t& x = s.emu->x86;
    Snapshot& b = s.guard.before;
    std::memcpy(b.regs.data(), &x.gen, sizeof b.regs);
    for (unsigned i = 0; i < b.segs.size(); ++i) b.segs[i] = x.seg[i].sel;
    Undo& u = s.guard.undo;
    u.count = 0;
    u.lost = u.touched = false;
}

}  // namespace

void guard_next_instruction(Session& s) {
    s.guard.rep.replay = false;
    if (s.guard.rep.active) settle_rep(s);
    s.guard.decoding = Decoding{};
    s.guard.inspect = s.guard.rep.replay || !needs_no_inspection(s);
    keep_state(s);
}

// One past 15 bytes (a run of prefixes) or past the code segment's limit is
// a #GP, before the emulator's decoder overruns its buffers; the fetch then
// answers NOPs so that its prefix loop ends, and the instruction does not
// run.
// The limit is held against the instruction's first byte and the bytes
// fetched so far, not against IP, which the emulator wraps at 16 bits
// before the next fetch (an instruction at CS:FFFFh would go on at 0000h).
void inspect_fetch(Session& s, unsigned bytes, u32& value) {
    x86emu_t* e = s.emu;
    Decoding& d = s.guard.decoding;
    RepPiece& r = s.guard.rep;
    unsigned at = e->x86.instr_len;
    if (at + bytes > kMaxInstructionBytes || (uint64_t)e->x86.saved_eip + at + bytes - 1 > e->x86.R_CS_LIMIT) {
        raise(s, kGeneralProtection);
        value = 0x90909090u;
        return;
    }
    if (r.replay && bytes == 1 && at < r.length) value = r.bytes[at];
    if (d.opcode_at < 0 && bytes == 1) {
        uint8_t b = (uint8_t)value;
        ByteKind k = kByteKinds.kind[b];
        if (k == kPrefix) {
            if (b == kLock) d.lock = true;
            return;
        }
        if (d.lock && !lock_opcode(s, at, b, value)) return;
        if (k == kOpcode) {
            d.opcode_at = (int)at;
            d.opcode = b;
        } else {
            watched_opcode(s, at, b);
        }
    } else if ((int)at == d.operand_at && bytes == 1) {
        operand_byte(s, at, value);
    }
}

void divisor_read(Session& s, unsigned bytes, u32& value) {
    if (s.guard.decoding.divisor_bytes != bytes) return;
    s.guard.decoding.divisor_bytes = 0;
    if (value != all_ones(bytes)) return;
    raise(s, kDivideError);
    value = 0;  // the emulator's own zero check raises it without dividing
}

// A string instruction's faulting iteration moved nothing (the emulator's
// loop ends on it first); a piece's count comes back whole. INS has read
// its port in the iteration whose write faulted: that cannot be undone.
// Any other instruction goes back to the state before it: its writes in
// reverse, then the registers.
bool guard_restore(Session& s) {
    x86emu_t* e = s.emu;
    Guard& g = s.guard;
    if (is_string_instruction(g.decoding)) {
        if (g.rep.active) settle_rep_at_fault(s);
        return g.decoding.opcode != 0x6C && g.decoding.opcode != 0x6D;
    }
    if (g.undo.lost || g.undo.touched) return false;
    for (unsigned i = g.undo.count; i-- > 0;) {
        const Undo::Write& w = g.undo.writes[i];
        std::memcpy(w.at, &w.old, w.bytes);  // little-endian, as the host and the 386 store
    }
    std::memcpy(&e->x86.gen, g.before.regs.data(), sizeof g.before.regs);
    for (unsigned i = 0; i < g.before.segs.size(); ++i)
        if (e->x86.seg[i].sel != g.before.segs[i]) x86emu_set_seg_register(e, e->x86.seg + i, g.before.segs[i]);
    return true;
}

}  // namespace cpu
