#include "report/report.h"

// The sections of the status report, in order.
void status_report() {
    ReportShared shared = {};
    mode_report(shared);
    chip_report(shared);
    clock_report(shared);
    pci_report();
}
