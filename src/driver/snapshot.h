// The start-up snapshot of the adapter, taken once before the arguments are
// looked at and read by the reports and actions.
#pragma once

#include <stdint.h>

extern int16_t chip_id;        // sequencer 0Bh: the controller model
extern int16_t chip_rev;       // sequencer 09h: its revision
extern float ref_clock_mhz;    // the clock synthesizer's reference crystal
extern int16_t bda_mode;       // 0040:0049, sign-extended

void take_snapshot();
void print_usage(int16_t long_form);
