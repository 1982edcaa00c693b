#include "report/report.h"

#include "driver/value.h"

// The sections of the status report, in order.
void status_report() {
    mode_report();
    chip_report();
    clock_report();
    pci_report();
}

void show_text(const char* text) { show_format("%s", text); }
