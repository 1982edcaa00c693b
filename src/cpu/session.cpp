// How a run charges its budget and how it ends: the first reason stands,
// and every reason but the program's own exit names itself and CS:IP.
#include "cpu/session.h"

#include <cstdio>

namespace cpu {

namespace {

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

}  // namespace

std::string hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

// An offset past FFFFh (a 32-bit jump out of a 64 KB segment) in full.
std::string where(const x86emu_t* emu) {
    uint32_t eip = emu->x86.saved_eip;
    return "at CS:IP " + hex(emu->x86.saved_cs, 4) + ":" + hex(eip, eip > 0xFFFF ? 8 : 4);
}

void charge_machine(Session& s) {
    uint64_t w = s.machine.work();
    s.budget.extra += w - s.budget.machine_work;
    s.budget.machine_work = w;
}

void finish(Session& s, End end, const std::string& message) {
    Ending& e = s.ending;
    if (e.ended) return;
    e.ended = true;
    e.end = end;
    e.message = message;
    x86emu_stop(s.emu);
}

void exit_with(Session& s, uint8_t code) {
    if (s.ending.ended) return;
    s.ending.exit_code = code;
    finish(s, End::exited, "");
}

void cpu_exception(Session& s, uint8_t vector, const std::string& why) {
    finish(s, End::exception,
           "CPU exception " + hex(vector, 2) + "h (" + exception_name(vector) + ") " + where(s.emu) +
               (why.empty() ? "" : ", " + why));
}

// A stop says why; anything else is a fault of the machine's, named by its
// text.
void machine_failed(Session& s) {
    try {
        throw;
    } catch (const pc::MachineStop& e) {
        finish(s, end_of(e.why), std::string(e.what()) + " " + where(s.emu));
    } catch (const std::exception& e) {
        finish(s, End::fault, std::string(e.what()) + " " + where(s.emu));
    }
}

}  // namespace cpu
