#include "hw/regs.h"

#include "hw/ports.h"
#include "platform/platform.h"

PROGRAM_STATE uint8_t saved_sr11;

uint16_t port_in(uint16_t port) { return io_in8(port); }

void port_out(uint16_t port, uint16_t value) { io_out8(port, (uint8_t)value); }

// One 16-bit write puts index 0Bh and data 00h in a single access.
void select_old_regs() { io_out16(SEQ_INDEX, SR_CHIP_ID); }

uint16_t select_new_regs() { return seq_in(SR_CHIP_ID); }

uint16_t seq_in(uint16_t index) {
    io_out8(SEQ_INDEX, (uint8_t)index);
    return io_in8(SEQ_DATA);
}

uint16_t crtc_base() { return (io_in8(MISC_READ) & 1) ? CRTC_INDEX_COLOUR : CRTC_INDEX_MONO; }

uint16_t crtc_in(uint16_t index) {
    uint16_t base = crtc_base();
    io_out8(base, (uint8_t)index);
    return io_in8((uint16_t)(base + 1));
}

// Rewrites new-bank sequencer 0Eh with bit 7 set or cleared, and bit 1
// inverted on every write-back, as the controller's BIOS does it.
static uint16_t clock_gate(bool open) {
    seq_in(SR_CHIP_ID);
    uint8_t v = (uint8_t)seq_in(SR_0E);
    uint8_t w = (uint8_t)((open ? (v | 0x80) : (v & 0x7F)) ^ 0x02);
    io_out8(SEQ_DATA, w);
    return w;
}

uint16_t clock_ports_on() { return clock_gate(true); }

uint16_t clock_ports_off() { return clock_gate(false); }

void clock_regs_unlock() {
    saved_sr11 = (uint8_t)seq_in(SR_PROTECT);
    io_out8(SEQ_DATA, clock_unlock_value);
}

void clock_regs_relock() {
    io_out8(SEQ_INDEX, SR_PROTECT);
    io_out8(SEQ_DATA, saved_sr11);
}

// Opens the gate just long enough to read the ceiling bit of sequencer 0Fh;
// bit 1 of 0Eh goes back exactly as read, twice.
uint16_t ceiling_enabled() {
    seq_in(SR_CHIP_ID);
    uint8_t v = (uint8_t)seq_in(SR_0E);
    io_out8(SEQ_DATA, (uint8_t)(v | 0x80));
    uint8_t w = (uint8_t)seq_in(SR_0F);
    uint8_t u = (uint8_t)seq_in(SR_0E);
    io_out8(SEQ_DATA, (uint8_t)(u & 0x7F));
    return w & 0x04;
}
