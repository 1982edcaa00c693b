#include "hw/regs.h"

#include "hw/ports.h"
#include "platform/platform.h"

PROGRAM_STATE uint8_t saved_sr11;
PROGRAM_STATE bool sr0b_kept;
PROGRAM_STATE uint8_t sr0b_found;

uint8_t port_in(uint16_t port) { return io_in8(port); }

void port_out(uint16_t port, uint8_t value) { io_out8(port, value); }

// One 16-bit write puts index 0Bh and data 00h in a single access.
void select_old_regs() { io_out16(SEQ_INDEX, SR_CHIP_ID); }

void keep_sr0b(uint8_t found) {
    sr0b_kept = true;
    sr0b_found = found;
}

// A read of 0Bh selects the new bank; a kept value goes back first, in one
// 16-bit write as select_old_regs makes its own.
uint8_t select_new_regs() {
    if (sr0b_kept) io_out16(SEQ_INDEX, static_cast<uint16_t>(sr0b_found << 8 | SR_CHIP_ID));
    return seq_in(SR_CHIP_ID);
}

uint8_t seq_in(uint8_t index) {
    io_out8(SEQ_INDEX, index);
    return io_in8(SEQ_DATA);
}

uint16_t crtc_base() { return (io_in8(MISC_READ) & MISC_COLOUR) ? CRTC_INDEX_COLOUR : CRTC_INDEX_MONO; }

uint8_t crtc_in(uint8_t index) {
    uint16_t base = crtc_base();
    io_out8(base, index);
    return io_in8(static_cast<uint16_t>(base + 1));
}

// Rewrites new-bank sequencer 0Eh with the gate bit set or cleared, and the
// toggle bit inverted on every write-back, as the controller's BIOS does it.
static void clock_gate(bool open) {
    select_new_regs();
    uint8_t v = seq_in(SR_GATE);
    uint8_t w = open ? (v | GATE_OPEN) : static_cast<uint8_t>(v & ~GATE_OPEN);
    io_out8(SEQ_DATA, w ^ GATE_TOGGLE);
}

void clock_ports_on() { clock_gate(true); }

void clock_ports_off() { clock_gate(false); }

void clock_regs_unlock() {
    saved_sr11 = seq_in(SR_PROTECT);
    io_out8(SEQ_DATA, clock_unlock_value);
}

void clock_regs_relock() {
    io_out8(SEQ_INDEX, SR_PROTECT);
    io_out8(SEQ_DATA, saved_sr11);
}

// Opens the gate just long enough to read the ceiling bit of sequencer 0Fh;
// the toggle bit of 0Eh goes back exactly as read, twice.
bool ceiling_enabled() {
    select_new_regs();
    uint8_t v = seq_in(SR_GATE);
    io_out8(SEQ_DATA, v | GATE_OPEN);
    uint8_t w = seq_in(SR_REFRESH_CONTROL);
    uint8_t u = seq_in(SR_GATE);
    io_out8(SEQ_DATA, static_cast<uint8_t>(u & ~GATE_OPEN));
    return (w & REFRESH_CEILING_ON) != 0;
}
