#include "report/report.h"

// The sections of the status report, in order.
void status_report() {
    mode_report();
    chip_report();
    clock_report();
    pci_report();
}
