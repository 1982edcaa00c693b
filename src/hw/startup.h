// The start-up identification of the adapter, taken once before the
// arguments are looked at and read by the reports and actions.
#pragma once

#include <stdint.h>

#include "hw/traits.h"

// The two reference crystals in MHz as the bits of the single-precision
// floats 17.7315f and 14.31818f, the values the clock formula takes.
constexpr uint32_t ref_17_7315_mhz = 0x418DDA1D;
constexpr uint32_t ref_14_31818_mhz = 0x41651744;

extern uint8_t chip_id;   // sequencer 0Bh: the controller model
extern uint8_t chip_rev;  // sequencer 09h: its revision
// The clock synthesizer's reference crystal: the bits of its float, not a
// float, as VCPROBE.COM holds no floating-point value (no coprocessor).
extern uint32_t ref_clock_mhz;
extern uint8_t bda_mode;               // 0040:0049: the BIOS's current mode
extern const ChipTraits* chip_traits;  // the traits of chip_id and chip_rev

void take_snapshot();
