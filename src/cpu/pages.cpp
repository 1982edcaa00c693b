// The CPU's memory accesses through the page table, and its port accesses
// handed on to the machine. Fetches, reads and writes within one plain page
// are the bulk of them (three or four an instruction) and go straight to
// the page; every other memory access goes through the machine a byte at a
// time, and a port access to the machine whole.
#include "cpu/pages.h"

#include <cstring>

#include "cpu/session.h"

namespace cpu {

namespace {

__attribute__((always_inline)) inline unsigned width_bytes(unsigned type) {
    switch (type & 0xFF) {
    case X86EMU_MEMIO_16: return 2;
    case X86EMU_MEMIO_32: return 4;
    default: return 1;  // X86EMU_MEMIO_8 and X86EMU_MEMIO_8_NOPERM
    }
}

// A load and a store of 1, 2 or 4 bytes: little-endian, as the 386 makes
// them and as the host (an x86 too) does.
__attribute__((always_inline)) inline u32 load(const uint8_t* p, unsigned bytes) {
    switch (bytes) {
    case 1: return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

__attribute__((always_inline)) inline void store(uint8_t* p, unsigned bytes, u32 value) {
    switch (bytes) {
    case 1: *p = (uint8_t)value; break;
    case 2: {
        uint16_t v = (uint16_t)value;
        std::memcpy(p, &v, 2);
        break;
    }
    default: std::memcpy(p, &value, 4); break;
    }
}

// libx86emu numbers its kinds of access R, W, X (the memory's), then I and
// O (the ports'): one comparison tells a memory access.
static_assert(X86EMU_MEMIO_R < X86EMU_MEMIO_W && X86EMU_MEMIO_W < X86EMU_MEMIO_X && X86EMU_MEMIO_X < X86EMU_MEMIO_I &&
                  X86EMU_MEMIO_I < X86EMU_MEMIO_O,
              "the memory's kinds of access come before the ports'");
constexpr bool is_memory(unsigned kind) { return kind <= X86EMU_MEMIO_X; }

// What the guard and the budget see of a memory access, however it was
// made: a fetch goes to the guard, a read or a write counts, and a read may
// be IDIV's divisor.
__attribute__((always_inline)) inline void account(Session& s, unsigned kind, unsigned bytes, u32* val) {
    if (kind == X86EMU_MEMIO_X) {
        if (s.guard.inspect) inspect_fetch(s, bytes, *val);
        return;
    }
    count_access(s);
    if (kind == X86EMU_MEMIO_R && s.guard.decoding.divisor_bytes) divisor_read(s, bytes, *val);
}

// The fast path: a memory access whose bytes lie in one plain page (at p),
// straight to the page. It and what it calls are inlined whatever the
// compiler and its flags (the fuzz build's sanitizers among them), so that
// memio's fast path is one function without calls.
__attribute__((always_inline)) inline void plain_access(Session& s, uint8_t* p, uint32_t linear, unsigned kind,
                                                        unsigned bytes, u32* val) {
    if (kind == X86EMU_MEMIO_W) {
        if (fault_pending(s.emu)) return;  // the faulting instruction writes no more
        Undo& u = s.guard.undo;
        if (u.count < Undo::kWrites)
            u.writes[u.count++] = Undo::Write{p, load(p, bytes), bytes};
        else
            u.lost = true;
        store(p, bytes, *val);
        s.pages.written[linear / pc::kPageBytes] = true;
    } else {
        *val = load(p, bytes);
    }
    account(s, kind, bytes, val);
}

// The machine's answer for the page of linear, asked at the page's first
// access: true when the page was not asked yet and is plain.
bool newly_plain(Session& s, uint32_t linear) {
    uint32_t n = linear / pc::kPageBytes;
    if (s.pages.asked[n]) return false;
    s.pages.asked[n] = true;
    s.pages.plain[n] = s.machine.plain_page(n);
    return s.pages.plain[n] != nullptr;
}

// A memory access the plain pages do not hold: of the machine's own
// memory, or across a page's end, a byte at a time. Bytes past 1 MB wrap, as
// the 386's with A20 off do. A read the machine cannot answer gets all ones.
// Once the instruction faults it reaches the machine no more (a read gets
// all ones); a write that did is what a fault cannot take back.
void machine_access(Session& s, uint32_t linear, unsigned kind, unsigned bytes, u32* val) {
    if (fault_pending(s.emu)) {
        if (kind != X86EMU_MEMIO_W) *val = all_ones(bytes);
        return;
    }
    if (kind == X86EMU_MEMIO_W) {
        s.guard.undo.touched = true;
        s.pages.written[linear / pc::kPageBytes] = true;
        s.pages.written[((linear + bytes - 1) & kAddressMask) / pc::kPageBytes] = true;
    }
    try {
        if (kind == X86EMU_MEMIO_W) {
            for (unsigned i = 0; i < bytes; ++i)
                s.machine.write8((linear + i) & kAddressMask, (uint8_t)(*val >> (8 * i)));
        } else {
            u32 v = 0;
            for (unsigned i = 0; i < bytes; ++i) v |= (u32)s.machine.read8((linear + i) & kAddressMask) << (8 * i);
            *val = v;
        }
    } catch (...) {
        machine_failed(s);
        if (kind != X86EMU_MEMIO_W) *val = all_ones(bytes);
    }
    charge_machine(s);
    account(s, kind, bytes, val);
}

}  // namespace

// Whose code the instruction being executed is (pc::Code).
pc::Code code_of(const Session& s) {
    uint32_t at = (s.emu->x86.R_CS_BASE + s.emu->x86.saved_eip) & kAddressMask;
    if (s.calls.board_start && at >= kRomStart && at < s.calls.video_bios_end) return pc::Code::video_bios;
    if (s.calls.pending.empty() || !s.calls.pending.back().original) return pc::Code::program;
    if (at < kRomStart || s.pages.written[at / pc::kPageBytes]) return pc::Code::program;
    return at < s.calls.video_bios_end ? pc::Code::video_bios : pc::Code::system_bios;
}

namespace {

// A port access: the machine's, as one access of its width, made by the
// code of whoever runs. A port number is no address: it never goes through
// the page table. A faulting instruction makes none; one it made is what
// the fault cannot take back.
u32 port_in(Session& s, uint16_t port, unsigned bytes) {
    if (fault_pending(s.emu)) return all_ones(bytes);
    s.guard.undo.touched = true;
    u32 value;
    try {
        value = s.machine.in(port, bytes, code_of(s));
    } catch (...) {
        machine_failed(s);
        value = all_ones(bytes);
    }
    charge_machine(s);
    return value;
}

void port_out(Session& s, uint16_t port, unsigned bytes, u32 value) {
    if (fault_pending(s.emu)) return;
    s.guard.undo.touched = true;
    try {
        s.machine.out(port, value, bytes, code_of(s));
    } catch (...) {
        machine_failed(s);
    }
    charge_machine(s);
}

// Every access the fast path does not take: the first of a page, those
// the plain pages do not hold, and ports. Kept out of memio, so that the
// fast path needs no stack frame of its own.
__attribute__((noinline)) unsigned other_access(Session& s, u32 addr, u32* val, unsigned type) {
    unsigned kind = type & ~0xFFu;
    unsigned bytes = width_bytes(type);
    if (kind == X86EMU_MEMIO_I) {
        *val = port_in(s, (uint16_t)addr, bytes);
    } else if (kind == X86EMU_MEMIO_O) {
        port_out(s, (uint16_t)addr, bytes, *val);
    } else {
        uint32_t linear = addr & kAddressMask;
        uint8_t* p = newly_plain(s, linear) ? plain_bytes(s.pages, linear, bytes) : nullptr;
        if (p)
            plain_access(s, p, linear, kind, bytes, val);
        else
            machine_access(s, linear, kind, bytes, val);
    }
    return 0;
}

}  // namespace

unsigned memio(x86emu_t* emu, u32 addr, u32* val, unsigned type) {
    Session& s = session(emu);
    unsigned kind = type & ~0xFFu;
    if (is_memory(kind)) {
        uint32_t linear = addr & kAddressMask;
        unsigned bytes = width_bytes(type);
        if (uint8_t* p = plain_bytes(s.pages, linear, bytes)) {
            plain_access(s, p, linear, kind, bytes, val);
            return 0;
        }
    }
    return other_access(s, addr, val, type);
}

}  // namespace cpu
