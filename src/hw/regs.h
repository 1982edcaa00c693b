// Register access primitives: fixed port sequences over the controller's
// index/data pairs, its two register banks and its two clock register locks.
#pragma once

#include <stdint.h>

// The value that sequencer 11h takes to open the clock registers 16h-19h.
constexpr uint8_t clock_unlock_value = 0x92;

extern uint8_t saved_sr11;

void select_old_regs();
uint16_t select_new_regs();
uint16_t seq_in(uint16_t index);
uint16_t crtc_in(uint16_t index);
uint16_t clock_ports_on();
uint16_t clock_ports_off();
void clock_regs_unlock();
void clock_regs_relock();
uint16_t ceiling_enabled();
uint16_t port_in(uint16_t port);
void port_out(uint16_t port, uint16_t value);

// The CRTC index port for the current colour/monochrome addressing (3CCh bit 0).
uint16_t crtc_base();
