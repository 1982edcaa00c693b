// The emulated 386: libx86emu with its memory, ports and interrupts wired
// to a machine, DOS's start state for a .COM, and the DOS functions the
// programs use. Each run is one emulator instance of its own.
#include "cpu/cpu.h"

#include <x86emu.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "pc/text_console.h"

namespace cpu {

namespace {

constexpr uint32_t kAddressMask = pc::kAddressSpace - 1;  // real mode wraps at 1 MB (A20 off)
constexpr uint16_t kPspTail = 0x80;                       // length byte, text, CR
constexpr uint16_t kComOrigin = 0x100;
constexpr uint16_t kStackTop = 0xFFFE;
constexpr uint32_t kStartFlags = 0x0202;  // interrupts enabled, the reserved bit 1
constexpr uint16_t kScratchSegment = 0x1000;

constexpr unsigned kMaxInstructionBytes = 15;  // a longer instruction is a #GP on a 386
constexpr uint8_t kDivideError = 0x00;
constexpr uint8_t kGeneralProtection = 0x0D;
// A string instruction runs at most this many iterations at a time; the
// rest of its count runs as the same instruction again, as a 386 resumes an
// interrupted one, so that the budget is looked at between the pieces.
constexpr uint32_t kRepPiece = 4096;
// Memory accesses an instruction makes within its one unit of the budget;
// each one past it (the write of a read-modify-write, PUSHA, ENTER with a
// deep nesting level, an INT through the vector table) is a unit of its
// own, so that no instruction costs much more host time than a unit buys:
// a unit is about the time of a jump. String iterations are charged as
// iterations instead.
constexpr unsigned kAccessesInAUnit = 1;

// An interrupt run through the vector table that has not returned yet.
struct PendingCall {
    uint32_t return_linear;  // where the IRET comes back to
    uint64_t start;          // work charged at the INT
    uint8_t vector;
    uint16_t ax, cs, ip;
    bool original;    // through the vector as it stood when the run started
    pc::Regs before;  // the registers at the INT
};

constexpr uint32_t kVectors = 256;
constexpr uint32_t kRomStart = pc::kVideoRomStart;  // the video BIOS, option ROMs and the system BIOS up to 1 MB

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

constexpr uint32_t kPages = pc::kAddressSpace / pc::kPageBytes;
uint8_t* const kNotAsked = reinterpret_cast<uint8_t*>(1);

std::array<uint8_t*, kPages> not_asked() {
    std::array<uint8_t*, kPages> pages;
    pages.fill(kNotAsked);
    return pages;
}

struct Session {
    pc::Pc& machine;
    x86emu_t* emu;
    uint64_t budget;       // work the run may take; 0: no bound
    uint64_t call_budget;  // work one vectored call may take; 0: no bound
    const volatile std::sig_atomic_t* stop_signal = nullptr;
    // The machine's plain pages, asked at their first access.
    std::array<uint8_t*, kPages> pages = not_asked();
    std::array<bool, kPages> written{};        // pages the run has written
    std::array<uint32_t, kVectors> vectors{};  // the vector table when the run started
    uint32_t video_bios_end = kRomStart;       // the video BIOS's image, from kRomStart
    // Instructions run, counted here: the emulator's own count is the
    // time stamp counter, which a program may write (WRMSR 10h).
    uint64_t instructions = 0;
    uint64_t extra = 0;         // work charged beyond one unit an instruction
    uint64_t machine_work = 0;  // the machine's work() when last charged
    Decoding decoding;
    bool inspect = true;    // the fetches of this instruction are looked at (inspect_fetch)
    unsigned accesses = 0;  // data accesses of this instruction so far
    RepPiece rep;
    bool ended = false;
    bool halted = false;  // the CPU stopped on a HLT
    End end = End::fault;
    uint8_t exit_code = 0;
    int signal = 0;
    std::string message;
    std::vector<PendingCall> calls;
};

Session& session(x86emu_t* emu) { return *static_cast<Session*>(emu->_private); }

std::string hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// Where the instruction being executed stands; an offset past FFFFh (a
// 32-bit jump out of a 64 KB segment) in full.
std::string where(x86emu_t* emu) {
    uint32_t eip = emu->x86.saved_eip;
    return "at CS:IP " + hex(emu->x86.saved_cs, 4) + ":" + hex(eip, eip > 0xFFFF ? 8 : 4);
}

// The budget's count: one an instruction, one a string iteration, and the
// work the CPU and the machine did for the program's calls.
uint64_t used(const Session& s) { return s.instructions + s.extra; }

// The machine's work since it was last looked at goes to the budget.
pc::Regs int_regs(const x86emu_t* emu);

void charge_machine(Session& s) {
    uint64_t w = s.machine.work();
    s.extra += w - s.machine_work;
    s.machine_work = w;
}

// A data access of the instruction: past the few its unit covers, a unit.
inline void count_access(Session& s) {
    if (++s.accesses > kAccessesInAUnit && !s.rep.active) ++s.extra;
}

// Ends the run after the current instruction; the first reason stands.
void finish(Session& s, End end, const std::string& message) {
    if (s.ended) return;
    s.ended = true;
    s.end = end;
    s.message = message;
    x86emu_stop(s.emu);
}

void exit_with(Session& s, uint8_t code) {
    if (s.ended) return;
    s.exit_code = code;
    finish(s, End::exited, "");
}

const char* exception_name(uint8_t vector) {
    struct Name {
        uint8_t vector;
        const char* name;
    };
    static const Name names[] = {
        {0x00, "divide error"},   {0x01, "debug"},
        {0x03, "breakpoint"},     {0x04, "overflow"},
        {0x05, "bound range"},    {0x06, "invalid opcode"},
        {0x07, "no coprocessor"}, {0x08, "double fault"},
        {0x0A, "invalid TSS"},    {0x0B, "segment not present"},
        {0x0C, "stack fault"},    {0x0D, "general protection"},
        {0x0E, "page fault"},     {0x10, "coprocessor error"},
    };
    for (const Name& n : names)
        if (n.vector == vector) return n.name;
    return "exception";
}

// Every CPU exception ends the run: the program's fault, named with CS:IP.
void cpu_exception(Session& s, uint8_t vector) {
    finish(s, End::exception, "CPU exception " + hex(vector, 2) + "h (" + exception_name(vector) + ") " + where(s.emu));
}

// An exception of the machine's ends the run: a stop says why, anything
// else is a fault of the machine's, named by its text.
void machine_failed(Session& s) {
    try {
        throw;
    } catch (const pc::MachineStop& e) {
        finish(s, end_of(e.why), std::string(e.what()) + " " + where(s.emu));
    } catch (const std::exception& e) {
        finish(s, End::fault, std::string(e.what()) + " " + where(s.emu));
    }
}

unsigned width_bytes(unsigned type) {
    unsigned width = type & 0xFF;
    return width == X86EMU_MEMIO_16 ? 2 : width == X86EMU_MEMIO_32 ? 4 : 1;
}

// A little-endian load of 1, 2 or 4 bytes, as the 386 and the host make it.
inline u32 load(const uint8_t* p, unsigned bytes) {
    if (bytes == 1) return *p;
    if (bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t all_ones(unsigned bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u; }

// ---- what the emulator's own code cannot be trusted with ---------------------------
//
// The emulator is a shared library of Debian's that this program cannot
// change. Three of its instructions would fault the host or corrupt its
// memory, and it counts a string instruction once however long it runs.
// Each is caught here as the CPU fetches the instruction's bytes, which
// arrive one fetch at a time through memio: the bytes so far are in
// instr_buf, the prefixes already in the mode. Nothing here reads memory or
// ports of its own; it looks at the fetched bytes and the registers.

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
    RepPiece& r = s.rep;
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
    RepPiece& r = s.rep;
    r.active = false;
    uint32_t left = r.addr32 ? e->x86.R_ECX : e->x86.R_CX;
    s.extra += r.set - left;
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
        s.decoding.divisor_bytes = wide ? 4 : 2;
        return;
    }
    uint32_t& divisor = general_reg(e, modrm);
    if ((divisor & all_ones(wide ? 4 : 2)) != all_ones(wide ? 4 : 2)) return;
    cpu_exception(s, kDivideError);
    divisor &= wide ? 0 : 0xFFFF0000u;
}

void divisor_read(Session& s, unsigned bytes, u32& value) {
    if (s.decoding.divisor_bytes != bytes) return;
    s.decoding.divisor_bytes = 0;
    if (value != all_ones(bytes)) return;
    cpu_exception(s, kDivideError);
    value = 0;  // the emulator's own zero check raises it without dividing
}

// The byte after the opcode: AAM's base, or F7's ModR/M.
void operand_byte(Session& s, u32& value) {
    if (s.decoding.opcode == 0xD4 && value == 0) {
        cpu_exception(s, kDivideError);  // AAM 0: the emulator would divide by it
        value = 1;
    } else if (s.decoding.opcode == 0xF7 && (value >> 3 & 7) == 7) {
        check_idiv(s, (uint8_t)value);
    }
}

// The opcode, when it is one of those the checks watch for.
__attribute__((noinline)) void watched_opcode(Session& s, unsigned at, uint8_t op) {
    Decoding& d = s.decoding;
    d.opcode_at = (int)at;
    d.opcode = op;
    if (kByteKinds.kind[op] == kWatched) d.operand_at = (int)at + 1;
    if (kByteKinds.kind[op] == kStringOp && (s.emu->x86.mode & (_MODE_REPE | _MODE_REPNE))) start_rep(s, op);
}

// Every fetch of an instruction's bytes. One past 15 bytes (a run of
// prefixes) or past the code segment's limit is a #GP, before the
// emulator's decoder overruns its buffers; the fetch then answers NOPs so
// that its prefix loop ends, and the instruction does not run.
inline void inspect_fetch(Session& s, unsigned bytes, u32& value) {
    x86emu_t* e = s.emu;
    Decoding& d = s.decoding;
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

// An instruction whose first bytes, in a plain page, show at most four
// prefixes and then an opcode that none of the checks watch, 15 bytes or
// more inside its segment's limit, cannot fail them: at most 4 + 11 bytes
// long, it needs no look at its fetches. This is the bulk of instructions.
bool needs_no_inspection(const Session& s) {
    const x86emu_t* e = s.emu;
    if ((uint64_t)e->x86.R_EIP + kMaxInstructionBytes - 1 > e->x86.R_CS_LIMIT) return false;
    uint32_t linear = (e->x86.R_CS_BASE + e->x86.R_EIP) & kAddressMask;
    const uint8_t* page = s.pages[linear / pc::kPageBytes];
    constexpr unsigned kLook = 5;
    if (page == kNotAsked || !page || linear % pc::kPageBytes > pc::kPageBytes - kLook) return false;
    const uint8_t* p = page + linear % pc::kPageBytes;
    for (unsigned i = 0; i < kLook; ++i) {
        ByteKind k = kByteKinds.kind[p[i]];
        if (k != kPrefix) return k == kOpcode;
    }
    return false;
}

// Before each instruction: the piece of a string instruction settled, a
// vectored call's return or its budget, and the run's budget.
int before_instruction(x86emu_t* emu) {
    Session& s = session(emu);
    if (s.rep.active) settle_rep(s);
    s.decoding = Decoding{};
    s.accesses = 0;
    s.inspect = !needs_no_inspection(s);
    if (s.ended) return 1;
    uint64_t work = used(s);
    if (!s.calls.empty()) {
        const PendingCall& c = s.calls.back();
        if (((emu->x86.R_CS_BASE + emu->x86.R_EIP) & kAddressMask) == c.return_linear) {
            PendingCall returned = c;
            s.calls.pop_back();
            try {
                s.machine.interrupt_returned(returned.vector, returned.before, int_regs(emu));
            } catch (...) {
                machine_failed(s);
            }
            charge_machine(s);
        } else if (s.call_budget && work - c.start > s.call_budget) {
            finish(s, End::budget,
                   "INT " + hex(c.vector, 2) + "h AX=" + hex(c.ax, 4) + "h called at CS:IP " + hex(c.cs, 4) + ":" +
                       hex(c.ip, 4) + " did not return within " + std::to_string(s.call_budget) + " instructions, " +
                       where(emu));
        }
    }
    if (s.budget && work >= s.budget)
        finish(s, End::budget,
               "no end within a budget of " + std::to_string(s.budget) + " instructions and their work, " + where(emu));
    if (s.stop_signal && *s.stop_signal && s.calls.empty() && !s.ended) {
        s.signal = *s.stop_signal;
        finish(s, End::signal, "signal " + std::to_string(s.signal) + " " + where(emu));
    }
    if (s.ended) return 1;
    ++s.instructions;
    return 0;
}

// Whose code the instruction being executed is (pc::Code).
pc::Code code_of(const Session& s) {
    if (s.calls.empty() || !s.calls.back().original) return pc::Code::program;
    uint32_t at = (s.emu->x86.R_CS_BASE + s.emu->x86.saved_eip) & kAddressMask;
    if (at < kRomStart || s.written[at / pc::kPageBytes]) return pc::Code::program;
    return at < s.video_bios_end ? pc::Code::video_bios : pc::Code::system_bios;
}

// Every access the fast path does not take: pages not yet asked for, bytes
// that cross a page, the machine's own memory, and ports.
__attribute__((noinline)) unsigned memio_machine(Session& s, u32 addr, u32* val, unsigned type) {
    unsigned bytes = width_bytes(type);
    unsigned kind = type & ~0xFFu;
    uint32_t linear = addr & kAddressMask;
    uint8_t*& page = s.pages[linear / pc::kPageBytes];
    if (page == kNotAsked) page = s.machine.plain_page(linear / pc::kPageBytes);
    if (kind == X86EMU_MEMIO_W) {
        s.written[linear / pc::kPageBytes] = true;
        s.written[((addr + bytes - 1) & kAddressMask) / pc::kPageBytes] = true;
    }
    if (kind == X86EMU_MEMIO_R || kind == X86EMU_MEMIO_W) count_access(s);
    if (kind <= X86EMU_MEMIO_X && page && linear % pc::kPageBytes + bytes <= pc::kPageBytes) {
        if (kind == X86EMU_MEMIO_W) {
            std::memcpy(page + linear % pc::kPageBytes, val, bytes);  // the host is little-endian, as the 386 is
        } else {
            *val = 0;
            std::memcpy(val, page + linear % pc::kPageBytes, bytes);
        }
    } else {
        try {
            switch (kind) {
            case X86EMU_MEMIO_X:
            case X86EMU_MEMIO_R: {
                u32 v = 0;
                for (unsigned i = 0; i < bytes; ++i) v |= (u32)s.machine.read8((addr + i) & kAddressMask) << (8 * i);
                *val = v;
                break;
            }
            case X86EMU_MEMIO_W:
                for (unsigned i = 0; i < bytes; ++i)
                    s.machine.write8((addr + i) & kAddressMask, (uint8_t)(*val >> (8 * i)));
                break;
            case X86EMU_MEMIO_I: *val = s.machine.in((uint16_t)addr, bytes, code_of(s)); break;
            case X86EMU_MEMIO_O: s.machine.out((uint16_t)addr, *val, bytes, code_of(s)); break;
            }
        } catch (...) {
            machine_failed(s);
            if (kind != X86EMU_MEMIO_W && kind != X86EMU_MEMIO_O) *val = all_ones(bytes);
        }
        charge_machine(s);
    }
    if (kind == X86EMU_MEMIO_X) {
        if (s.inspect) inspect_fetch(s, bytes, *val);
    } else if (kind == X86EMU_MEMIO_R && s.decoding.divisor_bytes) {
        divisor_read(s, bytes, *val);
    }
    return 0;
}

// The CPU's every memory and port access. Fetches, reads and writes within
// one plain page are the bulk of them (three or four an instruction) and go
// straight to the page.
unsigned memio(x86emu_t* emu, u32 addr, u32* val, unsigned type) {
    Session& s = session(emu);
    unsigned kind = type & ~0xFFu;
    uint32_t linear = addr & kAddressMask;
    uint8_t* page = s.pages[linear / pc::kPageBytes];
    unsigned bytes = width_bytes(type);
    if (kind <= X86EMU_MEMIO_X && page != kNotAsked && page && linear % pc::kPageBytes + bytes <= pc::kPageBytes) {
        if (kind == X86EMU_MEMIO_W) {
            std::memcpy(page + linear % pc::kPageBytes, val, bytes);
            s.written[linear / pc::kPageBytes] = true;
            count_access(s);
            return 0;
        }
        *val = load(page + linear % pc::kPageBytes, bytes);
        if (kind == X86EMU_MEMIO_X) {
            if (s.inspect) inspect_fetch(s, bytes, *val);
        } else {
            count_access(s);
            if (s.decoding.divisor_bytes) divisor_read(s, bytes, *val);
        }
        return 0;
    }
    return memio_machine(s, addr, val, type);
}

pc::Regs int_regs(const x86emu_t* emu) {
    const x86emu_regs_t& x = emu->x86;
    pc::Regs r;
    r.eax() = x.R_EAX;
    r.ebx() = x.R_EBX;
    r.ecx() = x.R_ECX;
    r.edx() = x.R_EDX;
    r.esi = x.R_ESI;
    r.edi = x.R_EDI;
    r.ebp = x.R_EBP;
    r.ds = x.R_DS;
    r.es = x.R_ES;
    r.flags = (uint16_t)x.R_FLG;
    return r;
}

void set_int_regs(x86emu_t* emu, const pc::Regs& r) {
    x86emu_regs_t& x = emu->x86;
    x.R_EAX = r.eax();
    x.R_EBX = r.ebx();
    x.R_ECX = r.ecx();
    x.R_EDX = r.edx();
    x.R_ESI = r.esi;
    x.R_EDI = r.edi;
    x.R_EBP = r.ebp;
    if (x.R_DS != r.ds) x86emu_set_seg_register(emu, x.R_DS_SEL, r.ds);
    if (x.R_ES != r.es) x86emu_set_seg_register(emu, x.R_ES_SEL, r.es);
    x.R_FLG = (x.R_FLG & 0xFFFF0000u) | r.flags;
}

// The bytes at DS:DX up to count of them or to the first stop byte (-1:
// none), the offset wrapping as a 16-bit one does. Each byte read is work.
std::vector<uint8_t> read_ds_dx(Session& s, uint32_t count, int stop) {
    x86emu_t* e = s.emu;
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t b = s.machine.read8((e->x86.R_DS_BASE + (uint16_t)(e->x86.R_DX + i)) & kAddressMask);
        if (b == stop) break;
        bytes.push_back(b);
    }
    s.extra += bytes.size();
    charge_machine(s);
    return bytes;
}

void set_carry(x86emu_t* e, bool carry) {
    if (carry)
        e->x86.R_FLG |= FB_CF;
    else
        e->x86.R_FLG &= ~(u32)FB_CF;
}

// The DOS functions a VCPROBE program uses: 09h and 40h write to standard
// output (40h also to standard error), 4Ch ends the program.
void dos_call(Session& s) {
    x86emu_t* e = s.emu;
    uint8_t ah = e->x86.R_AH;
    if (ah == 0x4C) {
        exit_with(s, e->x86.R_AL);
    } else if (ah == 0x40 && (e->x86.R_BX == 1 || e->x86.R_BX == 2)) {
        std::vector<uint8_t> bytes = read_ds_dx(s, e->x86.R_CX, -1);
        s.machine.dos_write(e->x86.R_BX, bytes.data(), (uint16_t)bytes.size());
        e->x86.R_AX = (uint16_t)bytes.size();
        set_carry(e, false);
    } else if (ah == 0x09) {
        // The text ends at "$"; a string without one ends at the segment's end.
        std::vector<uint8_t> bytes = read_ds_dx(s, 0xFFFF, '$');
        s.machine.dos_write(1, bytes.data(), (uint16_t)bytes.size());
        e->x86.R_AL = '$';
    } else if (ah == 0x40) {
        finish(s, End::fault, "INT 21h AH=40h on handle " + std::to_string(e->x86.R_BX) + ", not served, " + where(e));
    } else {
        finish(s, End::fault, "INT 21h AH=" + hex(ah, 2) + "h, not served, " + where(e));
    }
    charge_machine(s);
}

int intr(x86emu_t* emu, u8 num, unsigned type) {
    Session& s = session(emu);
    if (s.ended) return 1;
    if ((type & 0xFF) != INTR_TYPE_SOFT || (type & INTR_MODE_RESTART)) {
        cpu_exception(s, num);
        return 1;
    }
    try {
        if (num == 0x20) {
            exit_with(s, 0);
            return 1;
        }
        if (num == 0x21) {
            dos_call(s);
            return 1;
        }
        pc::Regs r = int_regs(emu);
        pc::IntAnswer answer = s.machine.interrupt(num, r);
        charge_machine(s);
        switch (answer) {
        case pc::IntAnswer::done: set_int_regs(emu, r); return 1;
        case pc::IntAnswer::vector:
            s.calls.push_back(PendingCall{(emu->x86.R_CS_BASE + emu->x86.R_IP) & kAddressMask, used(s), num,
                                          emu->x86.R_AX, emu->x86.saved_cs, (uint16_t)emu->x86.saved_eip,
                                          s.machine.vector(num) == s.vectors[num], r});
            return 0;
        case pc::IntAnswer::refuse: break;
        }
        finish(s, End::fault, "INT " + hex(num, 2) + "h AX=" + hex(emu->x86.R_AX, 4) + "h, not served, " + where(emu));
    } catch (...) {
        machine_failed(s);
        charge_machine(s);
    }
    return 1;
}

x86emu_t* new_emulator(Session* s) {
    x86emu_t* emu = x86emu_new(X86EMU_PERM_RWX | X86EMU_PERM_VALID, 0);
    x86emu_set_memio_handler(emu, memio);
    x86emu_set_intr_handler(emu, intr);
    x86emu_set_code_handler(emu, before_instruction);
    emu->_private = s;
    s->machine_work = s->machine.work();
    return emu;
}

// The vector table as the run starts, against which a call through it is
// told to be the firmware's own.
// The video BIOS's extent is taken with it: a later write to the image's
// length byte does not move the line between the two BIOSes.
void take_vectors(Session& s) {
    for (uint32_t n = 0; n < kVectors; ++n) s.vectors[n] = s.machine.vector((uint8_t)n);
    s.video_bios_end = kRomStart + std::min<uint32_t>(s.machine.video_bios_bytes(), pc::kAddressSpace - kRomStart);
}

void set_segments(x86emu_t* emu, uint16_t seg) {
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, seg);
}

// Runs to the end, the budget (looked at before each instruction) or a halt.
void run(Session& s) {
    x86emu_run(s.emu, 0);
    if (s.ended) return;
    s.halted = true;
    finish(s, End::fault, "the CPU halted " + where(s.emu));
}

// n bytes from bytes (or zeros when null) at linear on, wrapping at 1 MB,
// as the loader puts them before the program starts. Each page's first
// byte goes through the machine (a machine may make a page of RAM plain
// only once it is written); where the page is then plain, the rest is
// written in place. The answers are not kept: they hold from the start on.
void store(Session& s, uint32_t linear, const uint8_t* bytes, uint32_t n) {
    for (uint32_t done = 0; done < n;) {
        uint32_t at = (linear + done) & kAddressMask;
        uint32_t run = std::min(n - done, pc::kPageBytes - at % pc::kPageBytes);
        s.machine.write8(at, bytes ? bytes[done] : 0);
        uint8_t* page = s.machine.plain_page(at / pc::kPageBytes);
        for (uint32_t i = 1; i < run; ++i) {
            uint8_t b = bytes ? bytes[done + i] : 0;
            if (page)
                page[at % pc::kPageBytes + i] = b;
            else
                s.machine.write8(at + i, b);
        }
        done += run;
    }
}

// The PSP and the image as DOS lays them out in the program's block.
void load_program(Session& s, const ComRun& run) {
    uint32_t base = (uint32_t)run.psp_segment * 16;
    store(s, base, nullptr, 0x10000);
    std::array<uint8_t, 128> tail = pc::psp_tail(run.args);
    // INT 20h, where a RET from the program's top level ends it; the top of its memory
    const uint8_t psp[] = {0xCD, 0x20, (uint8_t)run.memory_top, (uint8_t)(run.memory_top >> 8)};
    store(s, base, psp, sizeof psp);
    store(s, base + kPspTail, tail.data(), (uint32_t)tail.size());
    store(s, base + kComOrigin, run.image.data(), (uint32_t)run.image.size());
}

ComResult result_of(Session& s) {
    ComResult r;
    r.end = s.end;
    r.exit_code = s.exit_code;
    r.signal = s.signal;
    r.instructions = s.instructions;
    r.work = used(s);
    r.message = s.message;
    return r;
}

}  // namespace

End end_of(pc::Stop why) {
    switch (why) {
    case pc::Stop::refused: return End::refused;
    case pc::Stop::hang: return End::hang;
    case pc::Stop::bound: return End::bound;
    }
    return End::fault;
}

ComResult run_com(pc::Pc& machine, const ComRun& com) {
    if (com.image.size() > kComMaxBytes) {
        ComResult r;
        r.message = "an image of " + std::to_string(com.image.size()) + " bytes does not fit a .COM";
        return r;
    }
    Session s{machine, nullptr, com.instruction_budget, com.vector_call_budget, com.stop_signal};
    s.emu = new_emulator(&s);
    try {
        load_program(s, com);
    } catch (...) {
        machine_failed(s);
    }
    if (!s.ended) {
        take_vectors(s);
        set_segments(s.emu, com.psp_segment);
        s.emu->x86.R_EIP = kComOrigin;
        s.emu->x86.R_ESP = kStackTop;  // the zero word there returns to the INT 20h at PSP:0000
        s.emu->x86.R_FLG = kStartFlags;
        run(s);
    }
    ComResult r = result_of(s);
    x86emu_done(s.emu);
    return r;
}

bool call_vector(pc::Pc& machine, uint8_t vector, pc::Regs& regs, uint64_t budget, std::string& message) {
    Session s{machine, nullptr, budget, 0};
    s.emu = new_emulator(&s);
    // INT vector, then HLT, at 1000:0000, with the stack below 1000:FFFE.
    const uint32_t stub = (uint32_t)kScratchSegment * 16;
    bool returned = false;
    try {
        machine.write8(stub, 0xCD);
        machine.write8(stub + 1, vector);
        machine.write8(stub + 2, 0xF4);
        take_vectors(s);
        set_segments(s.emu, kScratchSegment);
        set_int_regs(s.emu, regs);
        s.emu->x86.R_EIP = 0;
        s.emu->x86.R_ESP = kStackTop;
        run(s);
        // The HLT after the INT is the one way this run ends well.
        returned = s.halted && s.emu->x86.R_IP == 3 && s.emu->x86.R_CS == kScratchSegment;
    } catch (...) {
        machine_failed(s);
    }
    if (returned) {
        regs = int_regs(s.emu);
    } else {
        message = s.message;
    }
    x86emu_done(s.emu);
    return returned;
}

}  // namespace cpu
