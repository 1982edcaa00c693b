#include "report/report.h"

// The sections of the status report, in order.
void status_report() {}
