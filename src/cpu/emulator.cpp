// The emulated 386: libx86emu wired to a machine. Its memory and port
// handler is the page table's (pages.cpp), its handler before each
// instruction looks at the budget, the calls through the vector table and
// the stop signal, and its interrupt handler serves DOS (dos.cpp), hands
// the interrupt to the machine, or runs the handler the program put in the
// vector table. Each run is one emulator instance of its own.
//
// Interrupts and exceptions, as on a PC:
//   INT n, INT 3, INTO     a vector the program changed since the run began runs its handler;
//                          an INT at the entry the vector held at the start (a service's own
//                          entry, which a handler chaining to the old vector reaches) and an
//                          INT through an unchanged vector are DOS's or the machine's
//   CPU exceptions         a vector the program changed gets the exception with the state a
//                          386 leaves (guard_restore) and FLAGS, CS and IP of the faulting
//                          instruction pushed, no error code; through the vector the run
//                          started with (a firmware's default handler, which loops on a
//                          PC) the run ends, naming it and CS:IP
//   single step            TF set as an instruction began traps after it (interrupt 1)
#include <algorithm>

#include "cpu/cpu.h"
#include "cpu/dos.h"
#include "cpu/loader.h"
#include "cpu/session.h"

namespace cpu {

namespace {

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

// Words of memory for the CPU's own frames, through the machine.
uint16_t read16(Session& s, uint32_t linear) {
    return (uint16_t)(s.machine.read8(linear) | s.machine.read8((linear + 1) & kAddressMask) << 8);
}

void write16(Session& s, uint32_t linear, uint16_t value) {
    s.machine.write8(linear, (uint8_t)value);
    s.machine.write8((linear + 1) & kAddressMask, (uint8_t)(value >> 8));
}

// The vector now points elsewhere than when the run began: at a handler the
// program installed.
bool program_vector(Session& s, uint8_t n) { return s.machine.vector(n) != s.calls.vectors[n]; }

// The INT being run stands at the entry its vector held when the run began:
// the service's own code (the simulated PC's and DOS's entries are an INT
// of their vector and an IRET), reached by a handler that chains to it.
bool at_own_entry(const Session& s, uint8_t n) {
    uint32_t v = s.calls.vectors[n];
    uint32_t entry = ((v >> 16) * 16 + (v & 0xFFFF)) & kAddressMask;
    return ((s.emu->x86.saved_cs * 16u + s.emu->x86.saved_eip) & kAddressMask) == entry;
}

// Pushes the frame of an interrupt, FLAGS, CS and IP, and enters the
// handler vector n points at, IF and TF cleared, as a 386 in real mode
// does; the frame's words go to SS:SP as the instruction's own writes do.
void enter_handler(Session& s, uint8_t n, uint16_t flags, uint16_t cs, uint16_t ip) {
    x86emu_t* e = s.emu;
    e->x86.intr_type = 0;  // the interrupt is being delivered: its frame's writes are made
    for (uint16_t word : {flags, cs, ip}) {
        e->x86.R_SP = (uint16_t)(e->x86.R_SP - 2);
        u32 v = word;
        memio(e, e->x86.R_SS_BASE + e->x86.R_SP, &v, X86EMU_MEMIO_16 | X86EMU_MEMIO_W);
    }
    e->x86.R_FLG &= ~(u32)(FB_IF | FB_TF);
    uint32_t v = s.machine.vector(n);
    x86emu_set_seg_register(e, e->x86.R_CS_SEL, (uint16_t)(v >> 16));
    e->x86.R_EIP = v & 0xFFFF;
}

// A CPU exception: to the program's handler with the state a 386 leaves, or
// the end of the run (through the vector the run began with; or where the
// state cannot be put back exactly, or the stack cannot take the frame).
void exception(Session& s, uint8_t n) {
    x86emu_t* e = s.emu;
    if (!program_vector(s, n)) {
        cpu_exception(s, n);
        return;
    }
    if (!guard_restore(s)) {
        cpu_exception(s, n, "after a port access or a write to the machine's memory it cannot take back");
        return;
    }
    if (e->x86.R_SP % 2 == 1) {  // a word of the frame would cross SS's end: a 386 shuts down
        cpu_exception(s, n, "with no room for its frame on the stack");
        return;
    }
    enter_handler(s, n, (uint16_t)e->x86.R_FLG, e->x86.saved_cs, (uint16_t)e->x86.saved_eip);
}

// An INT that the emulator runs through the vector table (it pushes the
// frame and jumps): its return is watched for, within its budget, and told
// to the machine.
void call_through_vector(Session& s, uint8_t num, const pc::Regs& r) {
    x86emu_t* emu = s.emu;
    s.calls.pending.push_back(PendingCall{(emu->x86.R_CS_BASE + emu->x86.R_IP) & kAddressMask, used(s), num,
                                          emu->x86.R_AX, emu->x86.saved_cs, (uint16_t)emu->x86.saved_eip,
                                          !program_vector(s, num), r});
}

// DOS's services, else the machine's: true when answered, false when the
// emulator is to run the vector table's handler.
bool serve(Session& s, uint8_t num, bool at_entry) {
    x86emu_t* emu = s.emu;
    if (dos_interrupt(s, num)) return true;
    pc::Regs r = int_regs(emu);
    pc::IntAnswer answer = at_entry ? s.machine.interrupt_at_entry(num, r) : s.machine.interrupt(num, r);
    charge_machine(s);
    switch (answer) {
    case pc::IntAnswer::done: set_int_regs(emu, r); return true;
    case pc::IntAnswer::vector: call_through_vector(s, num, r); return false;
    case pc::IntAnswer::refuse: break;
    }
    finish(s, End::fault, "INT " + hex(num, 2) + "h AX=" + hex(emu->x86.R_AX, 4) + "h, not served, " + where(emu));
    return true;
}

// TF was set as the last instruction began: the single-step trap, its frame
// the flags and CS:IP as the instruction left them. Through the vector the
// run began with it ends the run, as an exception does.
void single_step(Session& s) {
    x86emu_t* e = s.emu;
    constexpr uint8_t kDebug = 0x01;
    if (!program_vector(s, kDebug)) {
        cpu_exception(s, kDebug);
        return;
    }
    enter_handler(s, kDebug, (uint16_t)e->x86.R_FLG, e->x86.R_CS, e->x86.R_IP);
    e->x86.saved_cs = e->x86.R_CS;
    e->x86.saved_eip = e->x86.R_EIP;
}

// The emulator asks before an instruction the 386 does not have: the
// firmware's code runs it as the PC's processor would, the program's gets
// #UD, as on a 386.
int later_instruction(x86emu_t* emu) { return code_of(session(emu)) != pc::Code::program; }

// The innermost call through the vector table: its return is told to the
// machine; past its own budget it ends the run, naming the call.
void watch_call(Session& s, uint64_t work) {
    x86emu_t* emu = s.emu;
    const PendingCall& c = s.calls.pending.back();
    if (((emu->x86.R_CS_BASE + emu->x86.R_EIP) & kAddressMask) == c.return_linear) {
        PendingCall returned = c;
        s.calls.pending.pop_back();
        try {
            s.machine.interrupt_returned(returned.vector, returned.before, int_regs(emu));
        } catch (...) {
            machine_failed(s);
        }
        charge_machine(s);
    } else if (s.budget.call_limit && work - c.start > s.budget.call_limit) {
        finish(s, End::budget,
               "INT " + hex(c.vector, 2) + "h AX=" + hex(c.ax, 4) + "h called at CS:IP " + hex(c.cs, 4) + ":" +
                   hex(c.ip, 4) + " did not return within " + std::to_string(s.budget.call_limit) + " instructions, " +
                   where(emu));
    }
}

// A call through a vector as it stood when the run began is under way: the
// firmware's code, which a signal does not cut half-way.
bool in_firmware_call(const Session& s) {
    for (const PendingCall& c : s.calls.pending)
        if (c.original) return true;
    return false;
}

// Before each instruction: the guard's look at it, a vectored call's
// return or its budget, the run's budget, and a signal that asks the run to
// end (not inside a call through the vector table as it stood: a BIOS call
// is not cut half-way).
int before_instruction(x86emu_t* emu) {
    Session& s = session(emu);
    if (s.guard.trap && !s.ending.ended) single_step(s);
    s.guard.trap = (emu->x86.R_FLG & FB_TF) != 0;
    guard_next_instruction(s);
    s.budget.accesses = 0;
    if (s.ending.ended) return 1;
    uint64_t work = used(s);
    if (!s.calls.pending.empty()) watch_call(s, work);
    if (s.budget.limit && work >= s.budget.limit)
        finish(s, End::budget,
               "no end within a budget of " + std::to_string(s.budget.limit) + " instructions and their work, " +
                   where(emu));
    if (s.stop_signal && *s.stop_signal && !in_firmware_call(s) && !s.ending.ended) {
        s.ending.signal = *s.stop_signal;
        finish(s, End::signal, "signal " + std::to_string(s.ending.signal) + " " + where(emu));
    }
    if (s.ending.ended) return 1;
    ++s.budget.instructions;
    return 0;
}

// A software interrupt: through a vector the program changed it runs the
// program's handler (the emulator pushes the frame); else DOS's are served
// here and any other goes to the machine, which answers it, runs it through
// the vector table or refuses it. A CPU exception goes to the program's
// handler or ends the run.
int intr(x86emu_t* emu, u8 num, unsigned type) {
    Session& s = session(emu);
    if (s.ending.ended) return 1;
    s.guard.trap = false;  // an interrupted instruction traps no single step: its handler begins with TF clear
    if ((type & 0xFF) != INTR_TYPE_SOFT || (type & INTR_MODE_RESTART)) {
        exception(s, num);
        return 1;
    }
    bool at_entry = at_own_entry(s, num);
    if (!at_entry && program_vector(s, num)) {
        call_through_vector(s, num, int_regs(emu));
        return 0;
    }
    // At a service's entry the caller's flags are in the frame it pushed:
    // the service answers in those (CF), as a BIOS's code does.
    uint32_t frame_flags = (emu->x86.R_SS_BASE + (uint16_t)(emu->x86.R_SP + 4)) & kAddressMask;
    uint16_t own_flags = (uint16_t)emu->x86.R_FLG;
    try {
        if (at_entry) emu->x86.R_FLG = (emu->x86.R_FLG & 0xFFFF0000u) | read16(s, frame_flags);
        bool served = serve(s, num, at_entry);
        if (at_entry) {
            write16(s, frame_flags, (uint16_t)emu->x86.R_FLG);
            emu->x86.R_FLG = (emu->x86.R_FLG & 0xFFFF0000u) | own_flags;
        }
        return served ? 1 : 0;
    } catch (...) {
        machine_failed(s);
        charge_machine(s);
    }
    return 1;
}

void start_emulator(Session& s) {
    s.emu = x86emu_new(X86EMU_PERM_RWX | X86EMU_PERM_VALID, 0);
    x86emu_set_memio_handler(s.emu, memio);
    x86emu_set_intr_handler(s.emu, intr);
    x86emu_set_code_handler(s.emu, before_instruction);
    x86emu_set_later_handler(s.emu, later_instruction);
    s.emu->_private = &s;
    s.budget.machine_work = s.machine.work();
}

// The vector table as the run starts, against which a call through it is
// told to be the firmware's own.
// The video BIOS's extent is taken with it: a later write to the image's
// length byte does not move the line between the two BIOSes.
void take_vectors(Session& s) {
    for (uint32_t n = 0; n < kVectors; ++n) s.calls.vectors[n] = s.machine.vector((uint8_t)n);
    s.calls.video_bios_end =
        kRomStart + std::min<uint32_t>(s.machine.video_bios_bytes(), pc::kAddressSpace - kRomStart);
}

// Runs to the end, the budget (looked at before each instruction) or a halt.
void run(Session& s) {
    x86emu_run(s.emu, 0);
    if (s.ending.ended) return;
    s.ending.halted = true;
    finish(s, End::fault, "the CPU halted " + where(s.emu));
}

ComResult result_of(const Session& s) {
    ComResult r;
    r.end = s.ending.end;
    r.exit_code = s.ending.exit_code;
    r.signal = s.ending.signal;
    r.instructions = s.budget.instructions;
    r.work = used(s);
    r.message = s.ending.message;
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
    Session s{machine};
    s.stop_signal = com.stop_signal;
    s.budget.limit = com.instruction_budget;
    s.budget.call_limit = com.vector_call_budget;
    start_emulator(s);
    try {
        load_com(s, com);
    } catch (...) {
        machine_failed(s);
    }
    if (!s.ending.ended) {
        take_vectors(s);
        run(s);
    }
    ComResult r = result_of(s);
    x86emu_done(s.emu);
    return r;
}

namespace {

bool call_handler(pc::Pc& machine, uint8_t vector, pc::Regs& regs, uint64_t budget, std::string& message,
                  bool board_start) {
    Session s{machine};
    s.calls.board_start = board_start;
    // No stop signal, on purpose: the clean-up after a signal calls the
    // BIOS through here (the mode set that puts the PC's mode back) while
    // that signal is still pending, and such a call must run to its end,
    // not stop before its first instruction; its budget bounds it.
    s.stop_signal = nullptr;
    s.budget.limit = budget;
    start_emulator(s);
    bool returned = false;
    try {
        load_vector_call(s, vector);
        take_vectors(s);
        set_int_regs(s.emu, regs);
        run(s);
        // The HLT after the INT is the one way this run ends well.
        returned = vector_call_returned(s);
    } catch (...) {
        machine_failed(s);
    }
    if (returned) {
        regs = int_regs(s.emu);
    } else {
        message = s.ending.message;
    }
    x86emu_done(s.emu);
    return returned;
}

}  // namespace

bool call_vector(pc::Pc& machine, uint8_t vector, pc::Regs& regs, uint64_t budget, std::string& message) {
    return call_handler(machine, vector, regs, budget, message, false);
}

bool call_board_start(pc::Pc& machine, uint8_t vector, pc::Regs& regs, uint64_t budget, std::string& message) {
    return call_handler(machine, vector, regs, budget, message, true);
}

}  // namespace cpu
