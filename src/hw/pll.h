// The clock synthesizer's PLLs: N, M and the post-divisor D read from ports
// 43C6h-43C9h or sequencer 16h-19h, and the frequency they make.
#pragma once

#include "hw/traits.h"
#include "platform/binary64.h"

// The memory clock (pixel false) or the pixel clock in MHz, read from where
// source says: the double f = (N + 8.0) * ref_clock_mhz / ((M + 2.0) * D).
Binary64 pll_mhz(ClockSource source, bool pixel);
