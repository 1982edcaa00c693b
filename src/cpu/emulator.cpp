// The emulated 386: libx86emu wired to a machine. Its memory and port
// handler is the page table's (pages.cpp), its handler before each
// instruction looks at the budget, the calls through the vector table and
// the stop signal, and its interrupt handler serves DOS (dos.cpp) or hands
// the interrupt to the machine. Each run is one emulator instance of its
// own.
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

// Before each instruction: the guard's look at it, a vectored call's
// return or its budget, the run's budget, and a signal that asks the run to
// end (not inside a call through the vector table: a BIOS call is not cut
// half-way).
int before_instruction(x86emu_t* emu) {
    Session& s = session(emu);
    guard_next_instruction(s);
    s.budget.accesses = 0;
    if (s.ending.ended) return 1;
    uint64_t work = used(s);
    if (!s.calls.pending.empty()) watch_call(s, work);
    if (s.budget.limit && work >= s.budget.limit)
        finish(s, End::budget,
               "no end within a budget of " + std::to_string(s.budget.limit) + " instructions and their work, " +
                   where(emu));
    if (s.stop_signal && *s.stop_signal && s.calls.pending.empty() && !s.ending.ended) {
        s.ending.signal = *s.stop_signal;
        finish(s, End::signal, "signal " + std::to_string(s.ending.signal) + " " + where(emu));
    }
    if (s.ending.ended) return 1;
    ++s.budget.instructions;
    return 0;
}

// A software interrupt: DOS's are served here, any other goes to the
// machine, which answers it, runs it through the vector table or refuses
// it. Every CPU exception ends the run.
int intr(x86emu_t* emu, u8 num, unsigned type) {
    Session& s = session(emu);
    if (s.ending.ended) return 1;
    if ((type & 0xFF) != INTR_TYPE_SOFT || (type & INTR_MODE_RESTART)) {
        cpu_exception(s, num);
        return 1;
    }
    try {
        if (dos_interrupt(s, num)) return 1;
        pc::Regs r = int_regs(emu);
        pc::IntAnswer answer = s.machine.interrupt(num, r);
        charge_machine(s);
        switch (answer) {
        case pc::IntAnswer::done: set_int_regs(emu, r); return 1;
        case pc::IntAnswer::vector:
            s.calls.pending.push_back(PendingCall{(emu->x86.R_CS_BASE + emu->x86.R_IP) & kAddressMask, used(s), num,
                                                  emu->x86.R_AX, emu->x86.saved_cs, (uint16_t)emu->x86.saved_eip,
                                                  s.machine.vector(num) == s.calls.vectors[num], r});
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

void start_emulator(Session& s) {
    s.emu = x86emu_new(X86EMU_PERM_RWX | X86EMU_PERM_VALID, 0);
    x86emu_set_memio_handler(s.emu, memio);
    x86emu_set_intr_handler(s.emu, intr);
    x86emu_set_code_handler(s.emu, before_instruction);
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
