// One frame measured with the interval timer: timer channel 2 counts from
// the end of one vertical retrace to the end of the next.
#pragma once

#include <stdint.h>

#include "platform/binary64.h"

// Reads of 3DAh that one retrace wait may take before it gives up.
constexpr uint32_t retrace_poll_limit = 1000000;

// Timer channel 2 ticks (838 ns each) from the end of one vertical retrace
// to the end of the next. measured is false when the retrace bit of 3DAh did
// not change within retrace_poll_limit reads of one wait.
uint16_t measure_frame_ticks(bool& measured);

// The vertical refresh rate in Hz of a frame of ticks timer 2 ticks, the
// double 1.0e9 / (ticks * 838.0): +inf for 0 ticks, a frame without a rate
// (the timer did not count, or the frame lasted exactly 65,536 ticks).
Binary64 refresh_rate_hz(uint16_t ticks);
