// The status report printed when VCPROBE runs without arguments: current
// mode and refresh, chip/BIOS/memory, clocks, PCI board, in that order.
#pragma once

#include <stdint.h>

void status_report();

// The four sections, each printing its lines right after the previous one.
void mode_report();
void chip_report();
void clock_report();
void pci_report();

// Shows a fixed text as one value ("%s" into out_buf, then show_value).
void show_text(const char* text);

// Sequencer registers taken by mode_report from both banks and read by the
// later sections.
extern uint8_t sr0d_new_snap;
extern uint8_t sr0c_snap;
extern uint8_t sr0d_old_snap;
extern uint8_t sr0e_old_snap;
extern uint8_t sr0f_old_snap;

// Set by chip_report for the controllers that have a FIFO line.
extern int16_t show_fifo;

// Timer channel 2 ticks (838 ns each) from the end of one vertical retrace
// to the end of the next. measured is false when the retrace bit of 3DAh did
// not change within retrace_poll_limit reads of one wait.
uint16_t measure_frame_ticks(bool& measured);

// The measured vertical refresh rate in Hz; 0.0 when there is none (the
// retrace bit did not change, or the timer did not count during the frame).
double refresh_rate_hz(bool& measured);

// Reads of 3DAh that one retrace wait may take before it gives up.
constexpr uint32_t retrace_poll_limit = 1000000;
