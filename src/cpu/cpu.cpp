// The emulated 386: libx86emu with its memory, ports and interrupts wired
// to a machine, DOS's start state for a .COM, and the DOS functions the
// programs use. Each run is one emulator instance of its own.
#include "cpu/cpu.h"

#include <x86emu.h>

#include <cstdio>
#include <cstring>

namespace cpu {

namespace {

constexpr uint32_t kAddressMask = kAddressSpace - 1;  // real mode wraps at 1 MB (A20 off)
constexpr uint16_t kPspTail = 0x80;                   // length byte, text, CR
constexpr size_t kTailTextMax = 126;                  // DOS keeps at most this much of the tail
constexpr uint16_t kComOrigin = 0x100;
constexpr uint16_t kStackTop = 0xFFFE;
constexpr uint32_t kStartFlags = 0x0202;  // interrupts enabled, the reserved bit 1
constexpr uint16_t kScratchSegment = 0x1000;

// An interrupt run through the vector table that has not returned yet.
struct PendingCall {
    uint32_t return_linear;  // where the IRET comes back to
    uint64_t start;          // instruction count at the INT
    uint8_t vector;
    uint16_t ax, cs, ip;
};

constexpr uint32_t kPages = kAddressSpace / kPageBytes;
uint8_t* const kNotAsked = reinterpret_cast<uint8_t*>(1);

struct Session {
    Machine& machine;
    x86emu_t* emu;
    uint64_t call_budget;
    // The machine's plain pages, asked at their first access.
    std::vector<uint8_t*> pages = std::vector<uint8_t*>(kPages, kNotAsked);
    bool ended = false;
    End end = End::stopped;
    uint8_t exit_code = 0;
    std::string message;
    std::exception_ptr error;
    std::vector<PendingCall> calls;
};

Session& session(x86emu_t* emu) { return *static_cast<Session*>(emu->_private); }

std::string hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// Where the instruction being executed stands.
std::string where(x86emu_t* emu) {
    return "at CS:IP " + hex(emu->x86.saved_cs, 4) + ":" + hex(emu->x86.saved_eip & 0xFFFF, 4);
}

uint64_t instructions(x86emu_t* emu) { return emu->x86.R_TSC; }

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

// An exception of the machine's ends the run; a refusal names what was
// refused, anything else is kept for the caller to look at.
void machine_failed(Session& s) {
    try {
        throw;
    } catch (const Refused& e) {
        finish(s, End::stopped, std::string(e.what()) + " " + where(s.emu));
    } catch (const std::exception& e) {
        if (!s.ended) s.error = std::current_exception();
        finish(s, End::stopped, std::string(e.what()) + " " + where(s.emu));
    }
}

// A vectored call has returned when the CPU fetches from its return
// address; one that runs past its budget ends the run.
void check_calls(Session& s, uint32_t linear) {
    const PendingCall& c = s.calls.back();
    if (linear == c.return_linear) {
        s.calls.pop_back();
        return;
    }
    if (s.call_budget && instructions(s.emu) - c.start > s.call_budget)
        finish(s, End::stopped,
               "INT " + hex(c.vector, 2) + "h AX=" + hex(c.ax, 4) + "h called at CS:IP " + hex(c.cs, 4) + ":" +
                   hex(c.ip, 4) + " did not return within " + std::to_string(s.call_budget) + " instructions, " +
                   where(s.emu));
}

unsigned width_bytes(unsigned type) {
    unsigned width = type & 0xFF;
    return width == X86EMU_MEMIO_16 ? 2 : width == X86EMU_MEMIO_32 ? 4 : 1;
}

// Every access the fast path does not take: pages not yet asked for, bytes
// that cross a page, the machine's own memory, ports, and the fetches that
// watch for a vectored call's return.
__attribute__((noinline)) unsigned memio_machine(Session& s, u32 addr, u32* val, unsigned type) {
    unsigned bytes = width_bytes(type);
    unsigned kind = type & ~0xFFu;
    uint32_t linear = addr & kAddressMask;
    uint8_t*& page = s.pages[linear / kPageBytes];
    if (page == kNotAsked) page = s.machine.plain_page(linear / kPageBytes);
    if (kind == X86EMU_MEMIO_X && !s.calls.empty()) check_calls(s, linear);
    if (kind <= X86EMU_MEMIO_X && page && linear % kPageBytes + bytes <= kPageBytes) {
        if (kind == X86EMU_MEMIO_W) {
            std::memcpy(page + linear % kPageBytes, val, bytes);  // the host is little-endian, as the 386 is
        } else {
            *val = 0;
            std::memcpy(val, page + linear % kPageBytes, bytes);
        }
        return 0;
    }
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
        case X86EMU_MEMIO_I: *val = s.machine.in((uint16_t)addr, bytes); break;
        case X86EMU_MEMIO_O: s.machine.out((uint16_t)addr, *val, bytes); break;
        }
    } catch (...) {
        machine_failed(s);
        if (kind != X86EMU_MEMIO_W && kind != X86EMU_MEMIO_O) *val = 0xFFFFFFFFu;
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
    uint8_t* page = s.pages[linear / kPageBytes];
    unsigned bytes = width_bytes(type);
    if (kind <= X86EMU_MEMIO_X && page != kNotAsked && page && linear % kPageBytes + bytes <= kPageBytes &&
        (kind != X86EMU_MEMIO_X || s.calls.empty())) {
        if (kind == X86EMU_MEMIO_W) {
            std::memcpy(page + linear % kPageBytes, val, bytes);
        } else {
            *val = 0;
            std::memcpy(val, page + linear % kPageBytes, bytes);
        }
        return 0;
    }
    return memio_machine(s, addr, val, type);
}

IntRegs int_regs(const x86emu_t* emu) {
    const x86emu_regs_t& x = emu->x86;
    return IntRegs{x.R_EAX, x.R_EBX, x.R_ECX, x.R_EDX, x.R_ESI, x.R_EDI, x.R_EBP, x.R_DS, x.R_ES, (uint16_t)x.R_FLG};
}

void set_int_regs(x86emu_t* emu, const IntRegs& r) {
    x86emu_regs_t& x = emu->x86;
    x.R_EAX = r.eax;
    x.R_EBX = r.ebx;
    x.R_ECX = r.ecx;
    x.R_EDX = r.edx;
    x.R_ESI = r.esi;
    x.R_EDI = r.edi;
    x.R_EBP = r.ebp;
    if (x.R_DS != r.ds) x86emu_set_seg_register(emu, x.R_DS_SEL, r.ds);
    if (x.R_ES != r.es) x86emu_set_seg_register(emu, x.R_ES_SEL, r.es);
    x.R_FLG = (x.R_FLG & 0xFFFF0000u) | r.flags;
}

// The bytes at DS:DX, the offset wrapping as a 16-bit one does.
std::vector<uint8_t> read_ds_dx(Session& s, uint16_t count) {
    x86emu_t* e = s.emu;
    std::vector<uint8_t> bytes(count);
    for (uint16_t i = 0; i < count; ++i)
        bytes[i] = s.machine.read8((e->x86.R_DS_BASE + (uint16_t)(e->x86.R_DX + i)) & kAddressMask);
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
        std::vector<uint8_t> bytes = read_ds_dx(s, e->x86.R_CX);
        s.machine.dos_write(e->x86.R_BX, bytes.data(), (uint16_t)bytes.size());
        e->x86.R_AX = (uint16_t)bytes.size();
        set_carry(e, false);
    } else if (ah == 0x09) {
        // The text ends at "$"; a string without one ends at the segment's end.
        uint16_t n = 0;
        while (n < 0xFFFF && s.machine.read8((e->x86.R_DS_BASE + (uint16_t)(e->x86.R_DX + n)) & kAddressMask) != '$')
            ++n;
        std::vector<uint8_t> bytes = read_ds_dx(s, n);
        s.machine.dos_write(1, bytes.data(), n);
        e->x86.R_AL = '$';
    } else if (ah == 0x40) {
        finish(s, End::stopped,
               "INT 21h AH=40h on handle " + std::to_string(e->x86.R_BX) + ", not served, " + where(e));
    } else {
        finish(s, End::stopped, "INT 21h AH=" + hex(ah, 2) + "h, not served, " + where(e));
    }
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

int intr(x86emu_t* emu, u8 num, unsigned type) {
    Session& s = session(emu);
    if (s.ended) return 1;
    if ((type & 0xFF) != INTR_TYPE_SOFT || (type & INTR_MODE_RESTART)) {
        finish(s, End::stopped, "CPU exception " + hex(num, 2) + "h (" + exception_name(num) + ") " + where(emu));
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
        IntRegs r = int_regs(emu);
        switch (s.machine.interrupt(num, r)) {
        case IntAnswer::done: set_int_regs(emu, r); return 1;
        case IntAnswer::vector:
            s.calls.push_back(PendingCall{(emu->x86.R_CS_BASE + emu->x86.R_IP) & kAddressMask, instructions(emu), num,
                                          emu->x86.R_AX, emu->x86.saved_cs, (uint16_t)emu->x86.saved_eip});
            return 0;
        case IntAnswer::refuse: break;
        }
        finish(s, End::stopped,
               "INT " + hex(num, 2) + "h AX=" + hex(emu->x86.R_AX, 4) + "h, not served, " + where(emu));
    } catch (...) {
        machine_failed(s);
    }
    return 1;
}

x86emu_t* new_emulator(Session* s) {
    x86emu_t* emu = x86emu_new(X86EMU_PERM_RWX | X86EMU_PERM_VALID, 0);
    x86emu_set_memio_handler(emu, memio);
    x86emu_set_intr_handler(emu, intr);
    emu->_private = s;
    return emu;
}

void set_segments(x86emu_t* emu, uint16_t seg) {
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_DS_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_ES_SEL, seg);
    x86emu_set_seg_register(emu, emu->x86.R_SS_SEL, seg);
}

// Runs to the end, the budget or a halt, and says which.
void run(Session& s, uint64_t budget) {
    unsigned flags = 0;
    if (budget) {
        s.emu->max_instr = budget;
        flags |= X86EMU_RUN_MAX_INSTR;
    }
    x86emu_run(s.emu, flags);
    if (s.ended) return;
    if (budget && instructions(s.emu) >= budget)
        finish(s, End::budget, "no end within " + std::to_string(budget) + " instructions, " + where(s.emu));
    else
        finish(s, End::stopped, "the CPU halted " + where(s.emu));
}

// The PSP and the image as DOS lays them out in the program's block.
void load(Machine& m, const ComRun& run) {
    uint32_t base = (uint32_t)run.psp_segment * 16;
    for (uint32_t i = 0; i < 0x10000; ++i) m.write8((base + i) & kAddressMask, 0);
    m.write8(base + 0, 0xCD);  // INT 20h: a RET from the program's top level ends it
    m.write8(base + 1, 0x20);
    m.write8(base + 2, (uint8_t)run.memory_top);
    m.write8(base + 3, (uint8_t)(run.memory_top >> 8));
    std::string tail;
    for (const std::string& a : run.args) tail += " " + a;
    if (tail.size() > kTailTextMax) tail.resize(kTailTextMax);
    m.write8(base + kPspTail, (uint8_t)tail.size());
    for (size_t i = 0; i < tail.size(); ++i) m.write8(base + kPspTail + 1 + (uint32_t)i, (uint8_t)tail[i]);
    m.write8(base + kPspTail + 1 + (uint32_t)tail.size(), '\r');
    for (size_t i = 0; i < run.image.size(); ++i)
        m.write8((base + kComOrigin + (uint32_t)i) & kAddressMask, run.image[i]);
}

ComResult result_of(Session& s) {
    ComResult r;
    r.end = s.end;
    r.exit_code = s.exit_code;
    r.instructions = instructions(s.emu);
    r.message = s.message;
    r.error = s.error;
    return r;
}

}  // namespace

ComResult run_com(Machine& machine, const ComRun& com) {
    if (com.image.size() > kComMaxBytes) {
        ComResult r;
        r.message = "an image of " + std::to_string(com.image.size()) + " bytes does not fit a .COM";
        return r;
    }
    Session s{machine, nullptr, com.vector_call_budget};
    s.emu = new_emulator(&s);
    try {
        load(machine, com);
    } catch (...) {
        machine_failed(s);
    }
    if (!s.ended) {
        set_segments(s.emu, com.psp_segment);
        s.emu->x86.R_EIP = kComOrigin;
        s.emu->x86.R_ESP = kStackTop;  // the zero word there returns to the INT 20h at PSP:0000
        s.emu->x86.R_FLG = kStartFlags;
        run(s, com.instruction_budget);
    }
    ComResult r = result_of(s);
    x86emu_done(s.emu);
    return r;
}

bool call_vector(Machine& machine, uint8_t vector, IntRegs& regs, uint64_t budget, std::string& message) {
    Session s{machine, nullptr, 0};
    s.emu = new_emulator(&s);
    // INT vector, then HLT, at 1000:0000, with the stack below 1000:FFFE.
    const uint32_t stub = (uint32_t)kScratchSegment * 16;
    bool returned = false;
    try {
        machine.write8(stub, 0xCD);
        machine.write8(stub + 1, vector);
        machine.write8(stub + 2, 0xF4);
        set_segments(s.emu, kScratchSegment);
        set_int_regs(s.emu, regs);
        s.emu->x86.R_EIP = 0;
        s.emu->x86.R_ESP = kStackTop;
        run(s, budget);
        // The HLT after the INT is the one way this run ends well.
        returned = s.end == End::stopped && !s.error && s.emu->x86.R_IP == 3 && s.emu->x86.R_CS == kScratchSegment;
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
