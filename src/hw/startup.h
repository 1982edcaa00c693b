// The start-up identification of the adapter, taken once before the
// arguments are looked at and read by the reports and actions.
#pragma once

#include <stdint.h>

#include "hw/traits.h"

extern uint8_t chip_id;                // sequencer 0Bh: the controller model
extern uint8_t chip_rev;               // sequencer 09h: its revision
extern float ref_clock_mhz;            // the clock synthesizer's reference crystal
extern uint8_t bda_mode;               // 0040:0049: the BIOS's current mode
extern const ChipTraits* chip_traits;  // the traits of chip_id and chip_rev

void take_snapshot();
