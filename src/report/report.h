// The status report printed when VCPROBE runs without arguments: current
// mode and refresh, chip/BIOS/memory, clocks, PCI board, in that order.
#pragma once

#include <stdint.h>

void status_report();

// What the sections hand on to the later ones: the sequencer registers that
// mode_report takes from both banks, and chip_report's verdict on the FIFO
// line.
struct ReportShared {
    uint8_t sr0d_new_snap;
    uint8_t sr0c_snap;
    uint8_t sr0d_old_snap;
    uint8_t sr0e_old_snap;
    uint8_t sr0f_old_snap;
    bool show_fifo;
};

// The value of the refresh line for a frame of ticks timer 2 ticks: its
// rate with two decimals, or a text when there is none (measured false: the
// retrace bit never changed).
void show_refresh_rate(bool measured, uint16_t ticks);

// The four sections, each printing its lines right after the previous one.
void mode_report(ReportShared& shared);
void chip_report(ReportShared& shared);
void clock_report(const ReportShared& shared);
void pci_report();
