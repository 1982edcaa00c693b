// One frame measured with the interval timer: timer channel 2 counts from
// the end of one vertical retrace to the end of the next.
#pragma once

#include <stdint.h>

// Reads of 3DAh that one retrace wait may take before it gives up.
constexpr uint32_t retrace_poll_limit = 1000000;

// Timer channel 2 ticks (838 ns each) from the end of one vertical retrace
// to the end of the next. measured is false when the retrace bit of 3DAh did
// not change within retrace_poll_limit reads of one wait.
uint16_t measure_frame_ticks(bool& measured);

// The measured vertical refresh rate in Hz; 0.0 when there is none (the
// retrace bit did not change, or the timer did not count during the frame).
double refresh_rate_hz(bool& measured);
