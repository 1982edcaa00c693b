// Register access primitives: fixed port sequences over the controller's
// index/data pairs, its two register banks and its two clock register locks.
#pragma once

#include <stdint.h>

// The value that sequencer 11h takes to open the clock registers 16h-19h.
constexpr uint8_t clock_unlock_value = 0x92;

extern uint8_t saved_sr11;

// On a board outside the family sequencer 0Bh may be a plain register (a
// Cirrus keeps its VCLK0 numerator there) that the old-bank select's write
// of 00h would change until the next reset. After keep_sr0b, every new-bank
// select writes the value found back to 0Bh before it reads 0Bh.
void keep_sr0b(uint8_t found);

void select_old_regs();
uint8_t select_new_regs();
uint8_t seq_in(uint8_t index);
uint8_t crtc_in(uint8_t index);
void clock_ports_on();
void clock_ports_off();
void clock_regs_unlock();
void clock_regs_relock();
bool ceiling_enabled();
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// The CRTC index port for the current colour/monochrome addressing (3CCh bit 0).
uint16_t crtc_base();
