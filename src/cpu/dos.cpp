// DOS's services to the program: 09h and 40h write to standard output (40h
// also to standard error), 4Ch and INT 20h end the program. The writes go
// to the machine (pc::Pc::dos_write), which puts them on its console.
#include "cpu/dos.h"

#include <vector>

#include "cpu/session.h"

namespace cpu {

namespace {

constexpr uint8_t kTerminate = 0x20;  // INT 20h
constexpr uint8_t kDos = 0x21;        // INT 21h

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
    s.budget.extra += bytes.size();
    charge_machine(s);
    return bytes;
}

void set_carry(x86emu_t* e, bool carry) {
    if (carry)
        e->x86.R_FLG |= FB_CF;
    else
        e->x86.R_FLG &= ~(u32)FB_CF;
}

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

}  // namespace

bool dos_interrupt(Session& s, uint8_t vector) {
    if (vector == kTerminate) {
        exit_with(s, 0);
    } else if (vector == kDos) {
        dos_call(s);
    } else {
        return false;
    }
    return true;
}

}  // namespace cpu
