// The status report printed when VCPROBE runs without arguments.
#pragma once

void status_report();
